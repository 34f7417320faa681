/* torvmark.dll: a DLL that a test component imports. Where the test plants it
 * decides whether the component's dependency is found there. */
int TorvelinkMarker(void) { return 1; }
