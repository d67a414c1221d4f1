#ifndef QUIL_GRANTALL_H
#define QUIL_GRANTALL_H
/*
 * GrantAll: gives every user of the machine access to one file or folder. Loaded at run time
 * from "Plugins/Sys/libGrantAll.so" and bound by name with dlsym.
 */

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Adds read and execute (execute on files only where someone may already execute them), and
 * write when AIncludeWritePrivilege is true, for every user: to the mode bits and to every
 * entry of the access ACL. A folder also gets a default ACL with the same rights, so that
 * what is created inside it later inherits them; a folder granted write is made sticky, so
 * that only a file's owner (or the folder's, or root) may remove or rename it. No right
 * anybody has is taken away.
 * ADirOrFileName is UTF-8. Answers whether the rights were set; a failure is logged.
 */
__attribute__((visibility("default"))) bool SetAllRightsForEverybody(const char* ADirOrFileName,
                                                                     bool AIncludeWritePrivilege);

#ifdef __cplusplus
}
#endif

#endif /* QUIL_GRANTALL_H */
