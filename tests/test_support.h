// Small helpers shared by the tests: a temporary folder that cleans up after itself
// and byte-exact file writing.
#pragma once

#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace lorvane::testing {

// Waits until the file's modification and change times lie more than seconds behind the
// clock (a cache trusts only such a file); false when that has not come within a
// deadline of seconds + 30 s, or the file is not there.
inline bool waitUntilOlderThan(const std::string& path, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 30);
  for (;;) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    const std::time_t newest = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    if (std::time(nullptr) > newest + seconds) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// True in a build with the address or thread sanitizer. Its reader helpers run without
// their address-space limit (the sanitizers reserve terabytes of address space for
// themselves), so the out-of-memory cases only hold for the plain build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lorvane-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Writes bytes to a file below the folder, creating its parent folders.
  std::string write(const std::string& rel, const std::string& bytes) const {
    std::string full = *this / rel;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
    return full;
  }

 private:
  std::string path_;
};

}  // namespace lorvane::testing

namespace lorvane::testing {

// UTF-16 text as the bytes of code page 936 (GBK) or 1252, for files written the way
// a Windows program writes them; characters the code page lacks become '?'.
inline std::string encodeCodePage(std::u16string_view text, int codePage) {
  iconv_t cd = iconv_open(codePage == 936 ? "GBK" : "CP1252", "UTF-16LE");
  std::string out;
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  std::string in;
  for (char16_t c : text) {
    in.push_back(static_cast<char>(c & 0xFF));
    in.push_back(static_cast<char>(c >> 8));
  }
  char* inp = in.data();
  std::size_t inLeft = in.size();
  while (inLeft > 0) {
    char buf[256];
    char* outp = buf;
    std::size_t outLeft = sizeof buf;
    std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    out.append(buf, static_cast<std::size_t>(outp - buf));
    if (r == static_cast<std::size_t>(-1) && outp == buf) {
      out.push_back('?');  // a unit the code page lacks, or a broken one
      std::size_t skip = inLeft >= 2 ? 2 : inLeft;
      inp += skip;
      inLeft -= skip;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace lorvane::testing
