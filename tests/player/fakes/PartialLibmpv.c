/* A shared library with only libmpv's first entry point: the loader must name the next one missing. */
unsigned long mpv_client_api_version(void) { return 2UL << 16; }
