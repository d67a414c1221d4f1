/*
 * Switches crypted properties on for a test by setting the library folder and writing an
 * owner-only key file, which stays when the folder is dropped.
 */
#include "tests/support/KeyholdFixture.h"

#include "core/crypto/KeyholdLibrary.h"
#include "platform/PlatformPaths.h"
#include "tests/support/TestSupport.h"

namespace quil::test {

void UseStagedKeyhold() {
  TKeyholdLibrary::SetLibraryFolder(QUIL_STAGE_DIR);
  WriteFileWithMode(platform::DataDir() / "keyhold.key",
                    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", 0600);
}

void DropKeyhold() {
  TKeyholdLibrary::SetLibraryFolder({});
}

} // namespace quil::test
