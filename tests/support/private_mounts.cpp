/*
 * Reruns the current test through unshare in new user and mount namespaces, and makes the mounts
 * its body needs there. An environment variable marks the child, which goes on to the test body
 * while the parent only checks the result.
 */
#include "support/private_mounts.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/process.hpp"

namespace corvane::test {

namespace {
constexpr const char* PRIVATE_MARK = "CORVANE_PRIVATE_MOUNTS";
}  // namespace

bool in_private_namespace() {
  if (std::getenv(PRIVATE_MARK)) return true;
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string out;
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  // Being mapped to root lets an ordinary user mount inside the new namespace.
  const int code = run_program("unshare",
                               {"--user", "--map-root-user", "--mount", "--propagation", "private",
                                QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()),
                                QString::fromStdString(filter)},
                               &out, 400000, {QString(PRIVATE_MARK) + "=1"});
  EXPECT_EQ(code, 0) << out;
  // A filter that matches no test can also exit with 0, so the output must show one pass.
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  return false;
}

void mount_tmpfs(const std::filesystem::path& folder, const std::string& size) {
  std::filesystem::create_directories(folder);
  const std::string options = "size=" + size;
  ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()), 0) << std::strerror(errno);
}

void remount_read_only(const std::filesystem::path& folder) {
  ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
}

}  // namespace corvane::test
