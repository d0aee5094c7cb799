#version 440
// The shimmer's band, drawn only where the mask (its target) has coverage: a band `bandWidth` wide (a
// share of the item's width) starting at `phase`, its strength rising linearly from nothing at its
// edges to `strength` in its middle, in the colour `tint` (opaque).

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float phase;
    float bandWidth;
    float strength;
    vec4 tint;
};

layout(binding = 1) uniform sampler2D mask;

void main() {
    float across = (qt_TexCoord0.x - phase) / bandWidth;
    float band = strength * max(0.0, 1.0 - abs(2.0 * across - 1.0));
    fragColor = vec4(tint.rgb, 1.0) * (band * texture(mask, qt_TexCoord0).a * qt_Opacity);
}
