"""What the call families share: reading the XML documents a request carries as streams, writing
answer documents as the XML serializer saves them, and the data-transfer commands (header field
6 is "1", record 2 holds the command name and the request document as a stream)."""

import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import escape


def parse_document(data):
    """The root element of an XML document's bytes; None when it is not well-formed or declares
    a document type (entities are not expanded for a peer)."""
    if b"<!" in data:
        return None
    try:
        return ElementTree.fromstring(data)
    except ElementTree.ParseError:
        return None


def read_document(path):
    """parse_document of a received stream's file."""
    with open(path, "rb") as source:
        return parse_document(source.read())


def command_name(request):
    """The command name of a data-transfer request; None for any other request."""
    records = request.records
    if len(records) < 3 or not records[0] or len(records[0]) < 7:
        return None
    if records[0][6].get("text") != "1" or not records[2]:
        return None
    return records[2][0].get("text")


def request_document(request, limit):
    """The root element of a data-transfer request's document; None when it is missing, larger
    than limit bytes or unreadable."""
    fields = request.records[2]
    if len(fields) < 2 or fields[1].get("kind") != 1 or fields[1].get("size", 0) > limit:
        return None
    path, _ = request.blobs[(2, 1)]
    return read_document(path)


def log_document(request, root, values):
    """Adds the request document's values to the log entry of its stream field."""
    request.records[2][1]["document"] = {"root": root.tag, "values": values}


def code_in_turn(settings, count):
    """The result code of the count-th answer (from 1) by the setting "codes", the last one
    repeating."""
    codes = settings.get("codes", [0]) or [0]
    return int(codes[min(count - 1, len(codes) - 1)])


def text(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    return escape(str(value), {'"': "&quot;", "'": "&apos;"})


class Writer:
    """A document laid out as the XML serializer saves it: the declaration, then one element a
    line, a tab per level below the root, CR LF line ends, empty elements in the short form."""

    def __init__(self):
        self.lines = ['<?xml version="1.0" encoding="utf-8"?>']
        self.depth = 0

    def value(self, name, value):
        value = text(value)
        indent = "\t" * self.depth
        self.lines.append("%s<%s>%s</%s>" % (indent, name, value, name) if value else "%s<%s/>" % (indent, name))

    def begin(self, name):
        self.lines.append("\t" * self.depth + "<%s>" % name)
        self.depth += 1

    def end(self, name):
        self.depth -= 1
        if self.lines[-1] == "\t" * self.depth + "<%s>" % name:
            self.lines[-1] = "\t" * self.depth + "<%s/>" % name
        else:
            self.lines.append("\t" * self.depth + "</%s>" % name)

    def record(self, field, alias, defaults, values, omit=(), extra=None):
        """A mapped object in its field element: the field, the class's element, the values."""
        self.begin(field)
        self.begin(alias)
        for name, default in defaults:
            if name not in omit:
                self.value(name, values.get(name, default))
        for name, value in (extra or {}).items():
            self.value(name, value)
        self.end(alias)
        self.end(field)

    def text(self):
        return "\r\n".join(self.lines) + "\r\n"
