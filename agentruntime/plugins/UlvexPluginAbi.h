#ifndef QUIL_ULVEX_PLUGIN_ABI_H
#define QUIL_ULVEX_PLUGIN_ABI_H
/*
 * The binary interface between a plug-in host and its plug-in libraries (.mgp, .rcp, ...).
 *
 * A plug-in is an ELF shared object that includes this header and exports, with C linkage:
 *
 *   uint32_t UlvexPluginAbiVersion(void);            required: return ULVEX_PLUGIN_ABI_VERSION
 *   bool Initialize(const UlvexPluginArg* AParams, int32_t AHigh, bool* ASuccess,
 *                   UlvexPluginHost* APlugin);        required
 *   bool DoMessage(int32_t AMsgID, const UlvexPluginArg* AParams, int32_t AHigh,
 *                  UlvexPluginHost* APlugin);         optional
 *   bool Finalize(UlvexPluginHost* APlugin);          optional
 *
 * The host refuses a library whose version export is missing or answers another version.
 * "Initialize" finds *ASuccess set to true; the plug-in stays loaded only when it returns true
 * and leaves *ASuccess true. No export may let an exception escape.
 *
 * An argument list is AParams[0..AHigh]; AHigh is -1 for an empty list. Every argument is
 * borrowed for the duration of the call: texts are UTF-8, NUL-terminated; pointers, objects and
 * interfaces are the caller's, and their meaning is agreed per message id between each host
 * and its plug-ins.
 *
 * APlugin is the host's object for this library; through APlugin->Api the plug-in sends
 * messages to its host and registers named commands that the host may call.
 */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ULVEX_PLUGIN_ABI_VERSION 1u

#if defined(__GNUC__)
#define ULVEX_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define ULVEX_PLUGIN_EXPORT
#endif

/* Type tags of an argument. */
enum {
  ULVEX_ARG_INTEGER = 0,
  ULVEX_ARG_BOOLEAN = 1,
  ULVEX_ARG_POINTER = 5,
  ULVEX_ARG_OBJECT = 7,
  ULVEX_ARG_INTERFACE = 14,
  ULVEX_ARG_TEXT = 17
};

typedef struct UlvexPluginArg {
  union {
    int32_t Integer;
    bool Boolean;
    void* Pointer; /* also objects and interfaces */
    const char* Text;
  } Value;
  uint8_t Type;
} UlvexPluginArg;

typedef struct UlvexPluginHost UlvexPluginHost;

/* A named command of a plug-in, called by the host. */
typedef bool (*UlvexCommandMethod)(UlvexPluginHost* APlugin, const UlvexPluginArg* AParams, int32_t AHigh);

/* What the host offers a plug-in. Every function is safe to call from any export. */
typedef struct UlvexPluginHostApi {
  uint32_t AbiVersion;
  /* Hands a message to the host's handler; false when the host has none. A host whose
     handler runs on a thread of its own takes a message from any other thread there later
     and answers false at once: texts are copied for it, but what pointers, objects and
     interfaces of such a message point to must stay valid until the plug-in's "Finalize". */
  bool (*SendMessageToHost)(UlvexPluginHost* APlugin, int32_t AMsgID, const UlvexPluginArg* AParams, int32_t AHigh);
  /* False when the name is empty or already registered ("Command already registered"). */
  bool (*RegisterCommand)(UlvexPluginHost* APlugin, const char* ACommandName, UlvexCommandMethod ACallback);
  void (*UnregisterCommand)(UlvexPluginHost* APlugin, const char* ACommandName);
  /* The library's file; "" while "Initialize" runs. Valid until the next call. */
  const char* (*FileName)(UlvexPluginHost* APlugin);
} UlvexPluginHostApi;

struct UlvexPluginHost {
  const UlvexPluginHostApi* Api;
};

typedef uint32_t (*UlvexPluginAbiVersionProc)(void);
typedef bool (*UlvexInitializeProc)(const UlvexPluginArg* AParams, int32_t AHigh, bool* ASuccess,
                                    UlvexPluginHost* APlugin);
typedef bool (*UlvexDoMessageProc)(int32_t AMsgID, const UlvexPluginArg* AParams, int32_t AHigh,
                                   UlvexPluginHost* APlugin);
typedef bool (*UlvexFinalizeProc)(UlvexPluginHost* APlugin);

#ifdef __cplusplus
}
#endif

#endif /* QUIL_ULVEX_PLUGIN_ABI_H */
