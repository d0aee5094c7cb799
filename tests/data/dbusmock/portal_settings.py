"""The desktop portal's Settings interface for python3-dbusmock, serving the appearance keys.

Parameters: {"color-scheme": 0 | 1 | 2} (no preference, dark, light; 0 when left out). The mock's
own SetColorScheme(u) changes the value and emits SettingChanged as the portal does when the
desktop's preference changes.
"""

import dbus
from dbusmock import MOCK_IFACE

BUS_NAME = "org.freedesktop.portal.Desktop"
MAIN_OBJ = "/org/freedesktop/portal/desktop"
MAIN_IFACE = "org.freedesktop.portal.Settings"
SYSTEM_BUS = False

APPEARANCE = "org.freedesktop.appearance"


def load(mock, parameters):
    mock.color_scheme = dbus.UInt32(parameters.get("color-scheme", 0))
    mock.AddProperties(MAIN_IFACE, {"version": dbus.UInt32(1)})


# Read answers a variant holding the value's variant, as version 1 of the interface does.
@dbus.service.method(MAIN_IFACE, in_signature="ss", out_signature="v")
def Read(self, namespace, key):
    if namespace == APPEARANCE and key == "color-scheme":
        return dbus.UInt32(self.color_scheme, variant_level=2)
    raise dbus.exceptions.DBusException(f"Requested setting {namespace} {key} not found",
                                        name="org.freedesktop.portal.Error.NotFound")


@dbus.service.method(MOCK_IFACE, in_signature="u", out_signature="")
def SetColorScheme(self, value):
    self.color_scheme = dbus.UInt32(value)
    self.EmitSignal(MAIN_IFACE, "SettingChanged", "ssv",
                    [APPEARANCE, "color-scheme", dbus.UInt32(value, variant_level=1)])
