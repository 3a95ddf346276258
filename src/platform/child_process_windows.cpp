// Windows child processes: CreateProcessW without a console window and with an explicit list of
// inherited handles (the two pipe ends and the null device, nothing else), TerminateProcess, and
// waits on the process handle. The helper's own streams are the handles its parent gave, which a
// windowed executable has even though its runtime sets up no standard streams.
#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "util/error.hpp"

namespace corvane::platform {
namespace {

// Converts in two calls: the first measures, the second fills a string of exactly that size. The
// length is passed explicitly, so no terminator is counted. Empty text returns early because the
// API rejects a length of zero.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(std::max(length, 0)), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  }
  return out;
}

std::string utf8(const wchar_t* text, int length) {
  if (length <= 0) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(size, 0)), '\0');
  if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

// "[WinError N] <system text>", as system errors are recorded on Windows.
[[noreturn]] void fail(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  // The text is copied out before the system's buffer is freed. System messages end in a line
  // break, which is trimmed below: code 5 gives "[WinError 5] Access is denied." on an English
  // system.
  std::string text = length > 0 ? utf8(buffer, static_cast<int>(length)) : std::string("Unknown error");
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  throw OSError("[WinError " + std::to_string(code) + "] " + text);
}

// Closes a handle when it goes out of scope unless it was released.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  // For calls that store a new handle through a pointer. The old value is overwritten without
  // being closed, so use it only on an empty Handle.
  HANDLE* out() { return &handle_; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset() {
    // Both values mean "no handle": CreateFileW reports failure with INVALID_HANDLE_VALUE, while
    // an empty or released Handle holds null.
    if (handle_ && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

class HandlePipeEnd final : public PipeEnd {
 public:
  HandlePipeEnd(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~HandlePipeEnd() override {
    if (owned_) close();
  }

  size_t read_some(char* buffer, size_t size) override {
    const HANDLE handle = current();
    // A process started without standard input has nothing to read.
    if (!handle || handle == INVALID_HANDLE_VALUE) return 0;
    DWORD got = 0;
    // ReadFile takes a 32-bit count, so a larger request is cut to 1 GiB. That is allowed because
    // a read may return fewer bytes than asked.
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!::ReadFile(handle, buffer, wanted, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      // When the last writer closes its end, ReadFile fails with ERROR_BROKEN_PIPE; for the reader
      // that is the normal end of the stream, not an error.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
      fail(error);
    }
    return got;
  }

  void write_all(std::string_view bytes) override {
    const HANDLE handle = current();
    if (!handle || handle == INVALID_HANDLE_VALUE) fail(ERROR_INVALID_HANDLE);
    while (!bytes.empty()) {
      DWORD put = 0;
      // The count is 32-bit here too, so large data goes out in pieces: 3 GiB takes at least three
      // writes. The view advances by what was really written, not by the size of the piece.
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
      if (!::WriteFile(handle, bytes.data(), chunk, &put, nullptr)) fail(::GetLastError());
      bytes.remove_prefix(put);
    }
  }

  void close() override {
    const std::lock_guard lock(mutex_);
    // An end that is not owned only forgets its handle, leaving the process's standard stream
    // open. Setting null afterwards makes a second call harmless.
    if (owned_ && handle_ && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  // Copies the handle under the lock and lets go before the caller's blocking read or write, so
  // the mutex protects the field, not the transfer itself.
  HANDLE current() {
    const std::lock_guard lock(mutex_);
    return handle_;
  }

  std::mutex mutex_;
  HANDLE handle_;
  bool owned_;
};

// Owns the process handle, which keeps the exit code readable and the id from being reused after
// the child has ended. The pipe ends are shared and may outlive this object. Destroying it does
// not stop the child.
class WindowsChildProcess final : public ChildProcess {
 public:
  WindowsChildProcess(HANDLE process, DWORD id, HANDLE input, HANDLE output)
      : process_(process),
        id_(id),
        input_(std::make_shared<HandlePipeEnd>(input, true)),
        output_(std::make_shared<HandlePipeEnd>(output, true)) {}
  ~WindowsChildProcess() override { ::CloseHandle(process_); }

  int64_t id() const override { return id_; }
  std::shared_ptr<PipeEnd> input() override { return input_; }
  std::shared_ptr<PipeEnd> output() override { return output_; }

  void kill() override {
    if (ended_) return;
    if (::TerminateProcess(process_, 1)) {
      // Termination has only been requested, so `ended_` stays false until `wait` sees it. The
      // flag keeps the code 1 passed above from being reported as a normal exit code.
      killed_ = true;
      return;
    }
    const DWORD error = ::GetLastError();
    // Terminating a process that has already ended fails, so a wait of zero tells that case from a
    // real failure. The error was saved first because this call may replace it.
    if (::WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
      ended_ = true;
      return;
    }
    fail(error);
  }

  bool wait(double seconds) override {
    if (ended_) return true;
    // Rounding up keeps a short positive limit from becoming a mere poll: 0.0004 s gives 1 ms, not
    // 0. The clamp turns negative limits into 0 and caps the wait at one day, 86,400,000 ms, which
    // fits a DWORD and stays clear of INFINITE.
    const DWORD ms = static_cast<DWORD>(std::ceil(std::clamp(seconds, 0.0, 86400.0) * 1000.0));
    const DWORD outcome = ::WaitForSingleObject(process_, ms);
    if (outcome == WAIT_TIMEOUT) return false;
    if (outcome != WAIT_OBJECT_0) fail(::GetLastError());
    ended_ = true;
    DWORD code = 0;
    // Asked only after the wait succeeded, since a running process would report STILL_ACTIVE
    // (259), which looks like an ordinary code. Codes above the int range turn negative:
    // 0xC0000005 becomes -1073741819.
    if (!killed_ && ::GetExitCodeProcess(process_, &code)) exit_code_ = static_cast<int>(code);
    return true;
  }

  std::optional<int> exit_code() const override { return exit_code_; }

 private:
  HANDLE process_;
  DWORD id_;
  std::shared_ptr<HandlePipeEnd> input_;
  std::shared_ptr<HandlePipeEnd> output_;
  bool ended_ = false;
  bool killed_ = false;
  std::optional<int> exit_code_;
};

// One argument as the C runtime's command-line parser reads it back (CommandLineToArgvW rules:
// backslashes are literal unless they precede a quote).
std::wstring quoted(const std::wstring& arg) {
  // An empty argument must still be quoted, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  for (auto it = arg.begin();; ++it) {
    size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      // Doubling keeps the backslashes literal and the extra one escapes the quote: one backslash
      // before a quote becomes three.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(*it);
  }
  out.push_back(L'"');
  return out;
}

}  // namespace

std::unique_ptr<ChildProcess> start_child(const std::vector<std::string>& command) {
  if (command.empty()) fail(ERROR_INVALID_PARAMETER);
  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof(inheritable);
  inheritable.bInheritHandle = TRUE;

  // These locals close their handles on every way out, exceptions included. The child's ends must
  // close here on success too: while the parent held `child_output`, reading the child's output
  // would never reach its end.
  Handle child_input;
  Handle parent_input;
  if (!::CreatePipe(child_input.out(), parent_input.out(), &inheritable, 0)) fail(::GetLastError());
  Handle parent_output;
  Handle child_output;
  if (!::CreatePipe(parent_output.out(), child_output.out(), &inheritable, 0)) fail(::GetLastError());
  // The parent's ends must not reach the child, or its input would never see an end.
  if (!::SetHandleInformation(parent_input.get(), HANDLE_FLAG_INHERIT, 0) ||
      !::SetHandleInformation(parent_output.get(), HANDLE_FLAG_INHERIT, 0)) {
    fail(::GetLastError());
  }
  Handle null_device(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (null_device.get() == INVALID_HANDLE_VALUE) fail(::GetLastError());

  // Only the handles on this list are inherited, whatever else the process holds inheritable.
  SIZE_T list_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  // The call above is expected to fail; it only reports how many bytes the list needs.
  std::vector<unsigned char> list_memory(list_size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &list_size)) fail(::GetLastError());
  // The attribute list keeps a pointer to this array rather than a copy, so the array must live
  // until CreateProcessW has returned. The handles must also be inheritable themselves, hence
  // `inheritable` above.
  HANDLE inherited[3] = {child_input.get(), child_output.get(), null_device.get()};
  if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof(inherited), nullptr,
                                   nullptr)) {
    const DWORD error = ::GetLastError();
    ::DeleteProcThreadAttributeList(list);
    fail(error);
  }

  STARTUPINFOEXW startup{};
  // The size is that of the extended structure, matching EXTENDED_STARTUPINFO_PRESENT below;
  // otherwise the handle list would not be used.
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = child_input.get();
  startup.StartupInfo.hStdOutput = child_output.get();
  startup.StartupInfo.hStdError = null_device.get();
  startup.lpAttributeList = list;

  std::wstring line;
  for (const std::string& arg : command) {
    if (!line.empty()) line.push_back(L' ');
    line += quoted(wide(arg));
  }
  // CreateProcessW may modify the command line in place, so it gets a writable, terminated copy.
  std::vector<wchar_t> line_buffer(line.begin(), line.end());
  line_buffer.push_back(L'\0');
  // Passing the program separately means its path is not guessed from the command line, where
  // spaces could split it.
  const std::wstring program = wide(command.front());

  PROCESS_INFORMATION created{};
  const BOOL started = ::CreateProcessW(program.c_str(), line_buffer.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                        &startup.StartupInfo, &created);
  // Saved at once, because freeing the list could change the last error.
  const DWORD error = ::GetLastError();
  ::DeleteProcThreadAttributeList(list);
  if (!started) fail(error);
  ::CloseHandle(created.hThread);
  // Releasing hands the parent's ends to the new object, so the local Handles no longer close
  // them.
  return std::make_unique<WindowsChildProcess>(created.hProcess, created.dwProcessId, parent_input.release(),
                                               parent_output.release());
}

// Not owned: the handle belongs to the process and outlasts this object. It can be null when the
// process has no standard input, which `read_some` treats as an empty stream.
std::shared_ptr<PipeEnd> standard_input() {
  return std::make_shared<HandlePipeEnd>(::GetStdHandle(STD_INPUT_HANDLE), false);
}

std::shared_ptr<PipeEnd> standard_output() {
  return std::make_shared<HandlePipeEnd>(::GetStdHandle(STD_OUTPUT_HANDLE), false);
}

}  // namespace corvane::platform

#endif
