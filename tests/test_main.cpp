// Starts the kernel once, through the bridge's entry point as the host
// would, then runs every native test in the same process.
#include <gtest/gtest.h>

#include "tests/testhost.h"
#include "zizezo/ads.h"

namespace {
class KernelEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    acrxEntryPoint(kInitAppMsg, nullptr);
    testhost::clear();
  }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new KernelEnvironment);
  return RUN_ALL_TESTS();
}
