"""What the call families share: reading the XML documents a request carries as streams, and the
data-transfer commands (header field 6 is "1", record 2 holds the command name and the request
document as a stream)."""

import xml.etree.ElementTree as ElementTree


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
