#ifndef QUIL_SQUASH_H
#define QUIL_SQUASH_H
/*
 * Squash: ZIP archives, ISO-9660 and UDF images, and in-place stream compression.
 *
 * Bind by name: dlopen("libSquash.so") and dlsym each export; every export is a plain C
 * function. Paths and passwords are UTF-8, NUL-terminated. No call keeps state between calls,
 * and any number of calls may run at once on different threads.
 *
 * Archive operations run on a worker thread of their own; the calling thread waits for it.
 * Progress callbacks are called on that worker and never overlap within one operation, so a
 * callback must be safe to run off the caller's thread; only the closing 100 % call of a
 * successful operation comes on the calling thread, after the worker has ended. Setting
 * *AAbort to true cancels the operation.
 *
 * Results: 0 on success, a negative SQUASH_* code on failure. After a failed call,
 * SquashLastError() gives the reason as text on the calling thread.
 */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define SQUASH_API __attribute__((visibility("default")))
#else
#define SQUASH_API
#endif

/* Result codes of the archive operations. */
enum {
  SQUASH_OK = 0,
  SQUASH_FAILED = -1,         /* reading or writing failed part-way; see SquashLastError() */
  SQUASH_CANCELLED = -2,      /* a callback set *AAbort */
  SQUASH_SOURCE_BLANK = -20,  /* compress: the source folder is blank or the root "/" */
  SQUASH_NOT_FOUND = -21,     /* extract: archive name blank or archive missing;
                                 compress: source folder missing */
  SQUASH_UNREADABLE = -22,    /* not an archive of the expected kind, or damaged */
  SQUASH_BAD_PASSWORD = -23,  /* an entry is encrypted and the password is missing or wrong */
  SQUASH_UNSAFE_ENTRY = -24,  /* an entry would land outside the target folder, or is a link;
                                 nothing was extracted */
  SQUASH_TOO_LARGE = -26,     /* extract: the archive would write more than the limit on the
                                 total size or on its ratio to the archive's size allows;
                                 nothing was left */
  SQUASH_TARGET_BLANK = -30,  /* extract: target folder blank or the root "/"; compress:
                                 archive name blank */
  SQUASH_ARCHIVE_EXISTS = -31 /* compress: the archive file already exists */
};

/*
 * Progress of an archive operation. AFilename is the entry being worked on (empty while
 * compressing), ADirectory its folder relative to the target, with a trailing "/" (empty for
 * the target's root; "/" while compressing). Both percentages carry the whole operation's
 * progress. A successful operation ends with one call ("", "", 100, 100).
 */
typedef void (*TCompressionItemCallback)(void* AContext, const char* AFilename, const char* ADirectory,
                                         uint8_t AFileProgress, uint8_t AArchiveProgress, bool* AAbort);
/* Progress of a single-file compression. */
typedef void (*TCompressCallback)(void* AContext, uint8_t APercentDone, bool* AAbort);

/* --- Extraction into a folder (created with its parents when missing) -------------------- */
/* Entries with absolute paths, drive letters, ".." or links are refused before anything is
 * written; "\" in an entry name separates folders. Owner and set-id bits are never restored.
 * The files appear under their names only once all of them are complete: a failure removes
 * what was written and the folders made (a cancel keeps the files completed before it). The
 * total written is limited by the machine settings "ExtractMaxBytes" (default 64 GiB) and
 * "ExtractMaxRatio" (default 200 times the archive's size, never below 64 MiB) of
 * HKEY_LOCAL_MACHINE\Software\Ulvex\Quil\Limits. */

SQUASH_API int ExtractFile(const char* AFileName, const char* ATargetDir);
SQUASH_API int ExtractFilePW(const char* AFileName, const char* ATargetDir, const char* APassword);
SQUASH_API int ExtractFileWCallBack(const char* AFileName, const char* ATargetDir, TCompressionItemCallback ACallback,
                                    void* AContext);
SQUASH_API int ExtractFilePWWCallBack(const char* AFileName, const char* ATargetDir, const char* APassword,
                                      TCompressionItemCallback ACallback, void* AContext);
/* The same as ExtractFilePWWCallBack: every variant reports what went wrong while extracting. */
SQUASH_API int ExtractFilePWWCallBackEx(const char* AFileName, const char* ATargetDir, const char* APassword,
                                        TCompressionItemCallback ACallback, void* AContext);
/* ISO-9660 images (with Joliet and Rock Ridge names) and UDF images; files that share their
 * data in the image come out as separate files. */
SQUASH_API int ExtractIsoFile(const char* AFileName, const char* ATargetDir);
SQUASH_API int ExtractIsoFileWCallBack(const char* AFileName, const char* ATargetDir,
                                       TCompressionItemCallback ACallback, void* AContext);
SQUASH_API int ExtractUdfFile(const char* AFileName, const char* ATargetDir);
SQUASH_API int ExtractUdfFileWCallBack(const char* AFileName, const char* ATargetDir,
                                       TCompressionItemCallback ACallback, void* AContext);
/* Extracts the entries whose stored name (with its folders) matches AFileMask: "*" and "?"
 * wildcards, ignoring case; "*.*" takes every entry. A blank mask does nothing and answers 0. */
SQUASH_API int ExtractFilesFromZip(const char* AFileName, const char* AFileMask, const char* ATargetDir);
SQUASH_API int FExtractFilesFromZip(const char* AFileName, const char* AFileMask, const char* ATargetDir);

/* --- Compression of a folder into a new ZIP archive ---------------------------------------- */
/* Entries are named relative to the source folder. Links are not followed out of the source
 * tree. A password encrypts every entry with AES-256. The archive appears only when it is
 * complete: a failed or cancelled call leaves no file behind. */

SQUASH_API int CompressDir(const char* AFileName, const char* ASourceDir);
SQUASH_API int CompressDirPW(const char* AFileName, const char* ASourceDir, const char* APassword);
SQUASH_API int CompressDirWCallBack(const char* AFileName, const char* ASourceDir, TCompressionItemCallback ACallback,
                                    void* AContext);
SQUASH_API int CompressDirPWWCallBack(const char* AFileName, const char* ASourceDir, const char* APassword,
                                      TCompressionItemCallback ACallback, void* AContext);
/* As CompressDir, with every entry stored uncompressed. */
SQUASH_API int StoreDir(const char* AFileName, const char* ASourceDir);
SQUASH_API int StoreDirWCallback(const char* AFileName, const char* ASourceDir, TCompressionItemCallback ACallback,
                                 void* AContext);

/* One file into a new archive holding one entry named by the file's name; true on success.
 * The target's folder must exist. */
SQUASH_API bool CompressFile(const char* ASourceFile, const char* ATargetFile);
SQUASH_API bool CompressFileWCallback(const char* ASourceFile, const char* ATargetFile, TCompressCallback ACallback,
                                      void* AContext);

/* --- In-place stream compression ----------------------------------------------------------- */
/*
 * A stream the caller owns, reached through its functions. Read, Write, Seek and SetSize are
 * required; Memory is optional: when given, it answers the stream's whole content as one block
 * (valid until the next SetSize), so that the data is read in place without a copy.
 * Seek's AOrigin: 0 from the beginning, 1 from the current position, 2 from the end.
 * C++ callers holding the run time's streams get this view from SquashStreams.h.
 */
typedef struct SquashStream {
  void* Context;
  int64_t (*Read)(void* AContext, void* ABuffer, int64_t ACount);        /* bytes read, -1 */
  int64_t (*Write)(void* AContext, const void* ABuffer, int64_t ACount); /* bytes written, -1 */
  int64_t (*Seek)(void* AContext, int64_t AOffset, int AOrigin);         /* new position, -1 */
  int (*SetSize)(void* AContext, int64_t ASize);                         /* 0, or -1 */
  void* (*Memory)(void* AContext);                                       /* optional */
} SquashStream;

/*
 * ZipStream replaces the content by its raw deflate form (no zlib or gzip wrapper);
 * UnZipStream replaces raw deflate, zlib-wrapped or gzip-wrapped content (whose checksum is
 * verified) by its decompression. Both leave the position at 0. A NULL stream or an empty one
 * is left alone. Results are zlib's codes: 0 done, -1 the stream or a scratch file failed,
 * -2 the stream lacks a required function, -3 damaged data, -4 output over 1 GiB or out of memory, -5
 * truncated data. On failure the stream keeps its content and SquashLastError() gives
 * "ZLib Error (<code>)" or the reason.
 */
SQUASH_API int ZipStream(SquashStream* AStream);
SQUASH_API int UnZipStream(SquashStream* AStream);

/* The reason of the last failed call on this thread; "" after a successful one. */
SQUASH_API const char* SquashLastError(void);

#ifdef __cplusplus
}
#endif

#endif /* QUIL_SQUASH_H */
