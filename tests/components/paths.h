// Where a Windows test program finds what it works with, found at run time
// from its own place, so that the same programs run in the build tree and from
// a copied test bundle on any Windows PC: the build and the bundle both keep
// the test programs in tests/win/<suite>/, the test components in
// tests/components/bin/ and the installer in startup/.
#pragma once

namespace test_components {

// The folder that holds tests/ and startup/ (three levels above this program's
// own folder), joined with `relative` (backslashes) and made full; the
// environment variable TORVELINK_TEST_ROOT, when set, names that folder instead.
// The text lives as long as the program.
const char* UnderTestRoot(const char* relative);

// The test components' folder joined with `name` (empty: the folder itself).
const char* Component(const char* name);

// A component built for the other processor (`name` below the components'
// folder, the sample by default): in a bundle under tests/components/other/,
// or in the other build's tree.
const char* OtherProcessorComponent(const char* otherBuildFolder, const char* name = "quesvel.dll");

}  // namespace test_components
