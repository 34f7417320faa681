/* torvlink.dll: a DLL between a test component and torvmark.dll, which it
 * imports in turn: the component loads only when both are found. */
int TorvelinkMarker(void);

int TorvelinkLink(void) { return TorvelinkMarker(); }
