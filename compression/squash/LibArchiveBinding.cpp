// The archive functions this library calls, bound to libarchive when the first archive is
// opened: a process that never touches an archive (an idle agent) keeps libarchive and the
// dozen libraries it brings out of its memory. Each stub forwards to libarchive's own function;
// where libarchive cannot be loaded, the calls fail as libarchive's own do (no object, an error
// code, an empty text).

#include "compression/squash/LibArchiveBinding.h"

#include <archive.h>
#include <archive_entry.h>

#include <dlfcn.h>
#include <string>

namespace {

// Handle and Failure exclude each other: Failure is filled only when Handle is null.
struct TLoaded {
  void* Handle = nullptr;
  std::string Failure;
};

// The static is initialised once, on the first call, and C++ makes other threads wait for it. A
// failed load is remembered too, so it is not tried again in the same process.
const TLoaded& Loaded() {
  static const TLoaded loaded = [] {
    TLoaded result;
    // RTLD_NOW resolves every function symbol here, so a broken library fails at this point and
    // not in a later call. RTLD_LOCAL keeps its names out of the global scope, where the stubs
    // below use the same ones. RTLD_NODELETE keeps it mapped, so the bound pointers stay valid.
    result.Handle = ::dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (result.Handle == nullptr) {
      // dlerror clears its message when read, so the text is fetched once and copied.
      const char* why = ::dlerror();
      result.Failure = why != nullptr ? why : "libarchive.so.13 cannot be loaded";
    }
    return result;
  }();
  return loaded;
}

void* ArchiveLibrary() {
  return Loaded().Handle;
}

// Looks the name up through the library's handle, which yields libarchive's function and not the
// stub of the same name in this file. Null means that the library or the function is missing.
template <class TFunction>
TFunction Bound(const char* AName) {
  void* library = ArchiveLibrary();
  return library != nullptr ? reinterpret_cast<TFunction>(::dlsym(library, AName)) : nullptr;
}

} // namespace

// Loads the library if no call has done so yet. The returned text belongs to the static above and
// stays valid for the life of the process.
const char* quil::squash::ArchiveLibraryFailure() noexcept {
  const TLoaded& loaded = Loaded();
  return loaded.Handle != nullptr ? nullptr : loaded.Failure.c_str();
}

// Defines a function under libarchive's own name, so callers use the ordinary header and need no
// change. #NAME makes the name looked up the same as the name defined. Each stub has its own
// static pointer, bound on its first call and reused afterwards, null included. PARAMETERS and
// ARGUMENTS bring their own parentheses: (TArchive * a) and (a) become the signature and the call.
#define QUIL_ARCHIVE_CALL(RESULT, NAME, FAILED, PARAMETERS, ARGUMENTS)                                                 \
  extern "C" RESULT NAME PARAMETERS {                                                                                  \
    static const auto bound = Bound<RESULT(*) PARAMETERS>(#NAME);                                                      \
    if (bound == nullptr)                                                                                              \
      return FAILED;                                                                                                   \
    return bound ARGUMENTS;                                                                                            \
  }

// With no result to carry a failure, an unbound call does nothing; callers notice through the
// functions that return one.
#define QUIL_ARCHIVE_VOID_CALL(NAME, PARAMETERS, ARGUMENTS)                                                            \
  extern "C" void NAME PARAMETERS {                                                                                    \
    static const auto bound = Bound<void(*) PARAMETERS>(#NAME);                                                        \
    if (bound != nullptr)                                                                                              \
      bound ARGUMENTS;                                                                                                 \
  }

using TEntry = struct archive_entry;
using TArchive = struct archive;

// Each row must match the declaration in the headers included above. FAILED is chosen so that
// existing checks catch it: objects are null, status codes are ARCHIVE_FATAL, and
// archive_write_data gives -1 because its normal result is a byte count. Getters give 0 or null,
// which reads as not set. ARCHIVE_FATAL is -30, below ARCHIVE_WARN, so NextEntry raises on it.
// archive_error_string returns a text, so a message built from it still names the cause.
QUIL_ARCHIVE_CALL(TEntry*, archive_entry_new, nullptr, (void), ())
QUIL_ARCHIVE_VOID_CALL(archive_entry_free, (TEntry * e), (e))
QUIL_ARCHIVE_CALL(__LA_MODE_T, archive_entry_filetype, 0, (TEntry * e), (e))
QUIL_ARCHIVE_CALL(const char*, archive_entry_hardlink, nullptr, (TEntry * e), (e))
QUIL_ARCHIVE_CALL(const char*, archive_entry_hardlink_utf8, nullptr, (TEntry * e), (e))
QUIL_ARCHIVE_CALL(int, archive_entry_is_encrypted, 0, (TEntry * e), (e))
QUIL_ARCHIVE_CALL(time_t, archive_entry_mtime, 0, (TEntry * e), (e))
QUIL_ARCHIVE_CALL(int, archive_entry_mtime_is_set, 0, (TEntry * e), (e))
QUIL_ARCHIVE_CALL(const char*, archive_entry_pathname, nullptr, (TEntry * e), (e))
QUIL_ARCHIVE_CALL(const char*, archive_entry_pathname_utf8, nullptr, (TEntry * e), (e))
QUIL_ARCHIVE_CALL(__LA_MODE_T, archive_entry_perm, 0, (TEntry * e), (e))
QUIL_ARCHIVE_CALL(la_int64_t, archive_entry_size, 0, (TEntry * e), (e))
QUIL_ARCHIVE_CALL(int, archive_entry_size_is_set, 0, (TEntry * e), (e))
QUIL_ARCHIVE_VOID_CALL(archive_entry_set_filetype, (TEntry * e, unsigned int t), (e, t))
QUIL_ARCHIVE_VOID_CALL(archive_entry_set_mtime, (TEntry * e, time_t s, long n), (e, s, n))
QUIL_ARCHIVE_VOID_CALL(archive_entry_set_pathname_utf8, (TEntry * e, const char* p), (e, p))
QUIL_ARCHIVE_VOID_CALL(archive_entry_set_perm, (TEntry * e, __LA_MODE_T m), (e, m))
QUIL_ARCHIVE_VOID_CALL(archive_entry_set_size, (TEntry * e, la_int64_t s), (e, s))

QUIL_ARCHIVE_CALL(const char*, archive_error_string, "the archive library cannot be loaded", (TArchive * a), (a))

QUIL_ARCHIVE_CALL(TArchive*, archive_read_new, nullptr, (void), ())
QUIL_ARCHIVE_CALL(int, archive_read_free, ARCHIVE_FATAL, (TArchive * a), (a))
QUIL_ARCHIVE_CALL(int, archive_read_add_passphrase, ARCHIVE_FATAL, (TArchive * a, const char* p), (a, p))
QUIL_ARCHIVE_CALL(int, archive_read_support_format_iso9660, ARCHIVE_FATAL, (TArchive * a), (a))
QUIL_ARCHIVE_CALL(int, archive_read_support_format_zip_seekable, ARCHIVE_FATAL, (TArchive * a), (a))
QUIL_ARCHIVE_CALL(int, archive_read_open_filename, ARCHIVE_FATAL, (TArchive * a, const char* f, size_t b), (a, f, b))
QUIL_ARCHIVE_CALL(int, archive_read_next_header, ARCHIVE_FATAL, (TArchive * a, TEntry** e), (a, e))
QUIL_ARCHIVE_CALL(int, archive_read_data_block, ARCHIVE_FATAL, (TArchive * a, const void** b, size_t* s, la_int64_t* o),
                  (a, b, s, o))

QUIL_ARCHIVE_CALL(TArchive*, archive_write_new, nullptr, (void), ())
QUIL_ARCHIVE_CALL(int, archive_write_free, ARCHIVE_FATAL, (TArchive * a), (a))
QUIL_ARCHIVE_CALL(int, archive_write_close, ARCHIVE_FATAL, (TArchive * a), (a))
QUIL_ARCHIVE_CALL(int, archive_write_set_format_zip, ARCHIVE_FATAL, (TArchive * a), (a))
QUIL_ARCHIVE_CALL(int, archive_write_set_format_option, ARCHIVE_FATAL,
                  (TArchive * a, const char* m, const char* o, const char* v), (a, m, o, v))
QUIL_ARCHIVE_CALL(int, archive_write_set_passphrase, ARCHIVE_FATAL, (TArchive * a, const char* p), (a, p))
QUIL_ARCHIVE_CALL(int, archive_write_set_bytes_in_last_block, ARCHIVE_FATAL, (TArchive * a, int b), (a, b))
QUIL_ARCHIVE_CALL(int, archive_write_open_fd, ARCHIVE_FATAL, (TArchive * a, int f), (a, f))
QUIL_ARCHIVE_CALL(int, archive_write_header, ARCHIVE_FATAL, (TArchive * a, TEntry* e), (a, e))
QUIL_ARCHIVE_CALL(la_ssize_t, archive_write_data, -1, (TArchive * a, const void* b, size_t s), (a, b, s))
QUIL_ARCHIVE_CALL(int, archive_write_finish_entry, ARCHIVE_FATAL, (TArchive * a), (a))
