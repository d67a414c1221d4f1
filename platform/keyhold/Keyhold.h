#ifndef QUIL_KEYHOLD_H
#define QUIL_KEYHOLD_H
/*
 * Keyhold: protects short texts (passwords kept in settings and records) with AES-256-GCM.
 *
 * The library is loaded by absolute path (dlopen) or linked; it exports exactly the three
 * functions below, all with C linkage, and lets no exception out of them. Every call may run
 * on any thread.
 *
 * Texts are UTF-8 byte strings given with their length (they need no terminating zero). A call
 * that succeeds stores in *AOutput a buffer that the library allocated, holding the result
 * followed by a zero byte, and its length without that byte in *AOutputLength (which may be
 * NULL). The caller hands that buffer back to KeyholdFreeString, which wipes and frees it;
 * nothing else frees it. A call that fails stores NULL in *AOutput and allocates nothing.
 *
 * Encrypted texts have the form "KH1:" followed by base64 (RFC 4648, with padding) of a
 * random 12-byte nonce, the cipher text and the 16-byte GCM tag; the prefix is authenticated
 * too. An empty text stays empty in both directions. A text that was altered, cut short or
 * is not of this form fails to decrypt; no partial result is ever given.
 *
 * The key: 32 bytes, written as 64 hexadecimal digits (a trailing line break is allowed) in a
 * key file that the string value "KeyholdKeyFile" under HKEY_LOCAL_MACHINE
 * "Software\Ulvex\Quil" names, by default "keyhold.key" in the platform's data folder
 * (QUIL_DATA, /var/lib/quil). The file must be a regular file, not a symbolic link, owned by
 * root or the running user, and readable by nobody else (mode 0600 or 0400). It is read at
 * every call; without a usable key both calls fail with KEYHOLD_E_NO_KEY.
 */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KEYHOLD_OK 0
#define KEYHOLD_E_ARGUMENT (-1) /* a NULL pointer where a text or result belongs */
#define KEYHOLD_E_NO_KEY (-2)   /* key file missing, unsafe or not a key */
#define KEYHOLD_E_BAD_TEXT (-3) /* not an encrypted text of this key: altered, cut, foreign */
#define KEYHOLD_E_INTERNAL (-4) /* out of memory or the cipher failed */

__attribute__((warn_unused_result)) int EncryptString(const char* AInput, size_t AInputLength, char** AOutput,
                                                      size_t* AOutputLength);
__attribute__((warn_unused_result)) int DecryptString(const char* AInput, size_t AInputLength, char** AOutput,
                                                      size_t* AOutputLength);
/* Wipes and frees a result of EncryptString or DecryptString; NULL is allowed. */
void KeyholdFreeString(char* AText);

/* The exports' types, for callers that look them up with dlsym. */
typedef int (*TKeyholdCryptFunction)(const char*, size_t, char**, size_t*);
typedef void (*TKeyholdFreeFunction)(char*);

#ifdef __cplusplus
}
#endif

#endif
