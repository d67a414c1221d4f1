"""The client-commands file repository call (root element "ManageFileRepoCall"), served from a
folder: "DownloadCCFiles", "UploadCCFiles", "GetCCFileRepoStructure", "CreateCCDirectory",
"UploadCCDirectory", "DownloadCCDirectory", "DeleteCCFiles", "DeleteCCDirectory",
"MoveCCFiles", "CCFilesExist". Repository paths use backslashes and stay inside the folder;
folders travel as ZIP archives. The call has no serializer of its own, so answers are in the
simple sequential form: no line breaks, Booleans as "True"/"False".

Settings ("calls": {"clientcommandsrepo": {...}}):
    "root"          the repository folder (required)
    "code"          a result code to answer instead of serving (default 0)
    "found_names"   for DownloadCCFiles: the names to announce in place of the real ones
    "archive"       for DownloadCCDirectory: a ZIP file to send in place of the packed folder
    "extra_entries" for GetCCFileRepoStructure: entries appended to the listing, each a dict
                    of the TCCFileInfo values
"""

import datetime
import os
import shutil
import tempfile
import zipfile
from xml.sax.saxutils import escape

from _callsupport import read_document

FAMILY = "clientcommandsrepo"
ROOT = "ManageFileRepoCall"
ACTIONS = ("DownloadCCFiles", "UploadCCFiles", "GetCCFileRepoStructure", "CreateCCDirectory",
           "UploadCCDirectory", "DownloadCCDirectory", "DeleteCCFiles", "DeleteCCDirectory",
           "MoveCCFiles", "CCFilesExist")
ENTITIES = {"'": "&apos;", '"': "&quot;"}
ERROR_FILE_NOT_FOUND = 2


class Refused(Exception):
    pass


def match(request, call):
    return call is not None and call.get("root") == ROOT and call.get("action") in ACTIONS


def call_document(request):
    """The request element of the call and the request's further streams (paths)."""
    for r, record in enumerate(request.records):
        for f, field in enumerate(record):
            if field["kind"] != 1:
                continue
            path, size = request.blobs[(r, f)]
            if size > 16 * 1024 * 1024:
                continue
            root = read_document(path)
            if root is None:
                continue
            action = root.findtext("Action")
            if root.tag != ROOT or action not in ACTIONS:
                continue
            streams = [request.blobs[(r, g)][0] for g in range(f + 1, len(record))
                       if record[g]["kind"] == 1]
            return action, root.find(action + "_Request"), streams
    raise Refused("no call document")


def text(element, name):
    return "" if element is None else (element.findtext(name) or "")


def strings(element, name):
    if element is None:
        return []
    holder = element.find(name)
    return [] if holder is None else [item.text or "" for item in holder.findall("string")]


def local(root, repo_path):
    """The place of a repository path in the folder; refuses one that would leave it."""
    parts = [p for p in repo_path.replace("/", "\\").split("\\") if p not in ("", ".")]
    if not parts or repo_path[:1] in ("\\", "/") or any(p == ".." or ":" in p for p in parts):
        raise Refused("path outside the repository: %r" % repo_path)
    return os.path.join(root, *parts)


def base_name(path):
    return path.replace("\\", "/").rstrip("/").split("/")[-1]


def list_xml(name, items):
    return "<%s>%s</%s>" % (name, "".join("<string>%s</string>" % escape(i, ENTITIES) for i in items), name)


def value_xml(name, value):
    return "<%s>%s</%s>" % (name, escape(value, ENTITIES), name)


def date_text(timestamp):
    stamp = datetime.datetime.fromtimestamp(timestamp)
    return stamp.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (stamp.microsecond // 1000)


def file_info_xml(entry):
    return "<TCCFileInfo>%s%s%s%s%s</TCCFileInfo>" % (
        value_xml("FileName", entry["FileName"]),
        value_xml("RelativeFilePath", entry["RelativeFilePath"]),
        value_xml("FileSize", str(int(entry["FileSize"]))),
        value_xml("LastModified", entry["LastModified"]),
        value_xml("IsDirectory", "True" if entry["IsDirectory"] else "False"))


def listing(root, start):
    folder = local(root, start)
    entries = []
    for current, dirs, files in os.walk(folder):
        dirs.sort()
        for name in dirs + sorted(files):
            path = os.path.join(current, name)
            relative = os.path.relpath(path, root).replace(os.sep, "\\")
            info = os.lstat(path)
            entries.append({"FileName": name, "RelativeFilePath": relative,
                            "FileSize": 0 if name in dirs else info.st_size,
                            "LastModified": date_text(info.st_mtime), "IsDirectory": name in dirs})
    return entries


def attach(request, path, fields, delete_after):
    """A stream field of the answer with the file's bytes; the server removes the copy."""
    if not delete_after:
        handle, copy = tempfile.mkstemp(suffix=".ccfile")
        os.close(handle)
        shutil.copyfile(path, copy)
        path = copy
    key = ("clientcommandsrepo", len(fields))
    request.blobs[key] = (path, os.path.getsize(path))
    fields.append({"echo": list(key)})


def safe_extract(archive, target):
    with zipfile.ZipFile(archive) as source:
        for info in source.infolist():
            name = info.filename.replace("\\", "/")
            if name.endswith("/"):
                os.makedirs(local(target, name), exist_ok=True)
                continue
            destination = local(target, name)
            os.makedirs(os.path.dirname(destination), exist_ok=True)
            with source.open(info) as data, open(destination, "wb") as out:
                shutil.copyfileobj(data, out)


def pack(folder):
    handle, archive = tempfile.mkstemp(suffix=".zip")
    os.close(handle)
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as target:
        for current, dirs, files in os.walk(folder):
            for name in sorted(files):
                path = os.path.join(current, name)
                target.write(path, os.path.relpath(path, folder).replace(os.sep, "/"))
    return archive


def serve(action, req, streams, settings, request):
    root = settings["root"]
    values = []
    fields = []
    if action == "DownloadCCFiles":
        found, skipped = [], []
        for path in strings(req, "RelativeRepoPaths"):
            place = local(root, path)
            if os.path.isfile(place):
                found.append(base_name(path))
                attach(request, place, fields, False)
            else:
                skipped.append(path)
        values += [list_xml("NamesOfFoundFiles", settings.get("found_names", found)),
                   list_xml("SkippedFiles", skipped)]
    elif action == "UploadCCFiles":
        sources = strings(req, "AbsoluteSourceFilePaths")
        targets = strings(req, "RelativeTargetDirs")
        if not (len(sources) == len(targets) == len(streams)):
            raise Refused("%d sources, %d targets, %d streams" % (len(sources), len(targets), len(streams)))
        for source, target, stream in zip(sources, targets, streams):
            folder = local(root, target)
            os.makedirs(folder, exist_ok=True)
            shutil.copyfile(stream, local(folder, base_name(source)))
    elif action == "GetCCFileRepoStructure":
        entries = listing(root, text(req, "RelativeStartDir")) + settings.get("extra_entries", [])
        values.append("<TCCFileInfoList>%s</TCCFileInfoList>" % "".join(file_info_xml(e) for e in entries))
    elif action == "CreateCCDirectory":
        os.makedirs(local(root, text(req, "NewDirectoryPath")), exist_ok=True)
    elif action == "UploadCCDirectory":
        if len(streams) != 1:
            raise Refused("%d streams" % len(streams))
        safe_extract(streams[0], local(root, text(req, "RelativeTargetDirectory")))
    elif action == "DownloadCCDirectory":
        if "archive" in settings:
            attach(request, settings["archive"], fields, False)
        else:
            folder = local(root, text(req, "RelativeRepoPath"))
            if not os.path.isdir(folder):
                return ERROR_FILE_NOT_FOUND, values, fields
            attach(request, pack(folder), fields, True)
    elif action == "DeleteCCFiles":
        skipped = []
        for path in strings(req, "RelativeFilePaths"):
            place = local(root, path)
            if os.path.isfile(place):
                os.unlink(place)
            else:
                skipped.append(path)
        values.append(list_xml("SkippedFiles", skipped))
    elif action == "DeleteCCDirectory":
        folder = local(root, text(req, "RelativeRepoPath"))
        if not os.path.isdir(folder):
            return ERROR_FILE_NOT_FOUND, values, fields
        shutil.rmtree(folder)
    elif action == "MoveCCFiles":
        target = local(root, text(req, "RelativeTargetPath"))
        os.makedirs(target, exist_ok=True)
        skipped = []
        for path in strings(req, "RelativeSourceFilePaths"):
            place = local(root, path)
            if os.path.isfile(place):
                shutil.move(place, os.path.join(target, os.path.basename(place)))
            else:
                skipped.append(path)
        values.append(list_xml("SkippedFiles", skipped))
    elif action == "CCFilesExist":
        missing = [p for p in strings(req, "FilesToCheck") if not os.path.isfile(local(root, p))]
        values += [value_xml("AllFilesExist", "False" if missing else "True"),
                   list_xml("NotExistingFiles", missing)]
    return 0, values, fields


def answer(request, call, settings, state):
    code = int(settings.get("code", 0))
    if code != 0:
        return {"code": code, "records": [[{"text": "0"}]]}
    try:
        action, req, streams = call_document(request)
        code, values, fields = serve(action, req, streams, settings, request)
    except (Refused, OSError, zipfile.BadZipFile) as error:
        state.setdefault("refused", []).append(str(error))
        return {"code": -1, "records": [[{"text": "0"}]]}
    if code != 0:
        return {"code": code, "records": [[{"text": "0"}]]}
    document = '<?xml version="1.0" encoding="utf-8"?><%s><Action>%s</Action><%s_Answer>%s</%s_Answer></%s>' % (
        ROOT, action, action, "".join(values), action, ROOT)
    # the agent's sender takes the first record for the answer's header
    return {"code": 0, "records": [[{"text": "0"}], [{"blob_text": document}] + fields]}
