#!/usr/bin/env python3
"""Writes the C++ code of the system's wire schemas from their schema files.

  scripts/proto-gen.py            # regenerates every schema package listed in SCHEMAS
  scripts/proto-gen.py --check    # exit status 1 when a generated file is stale

From each schema file <dir>/<pkg>.proto it writes, beside it:
  <pkg>.pb.h          the records (members in declaration order, with their C++ types),
                      their field tables, the enums with their names and index paths,
                      the package type, its skip routine and the list of its types
  <pkg>.pb.cc         the records' operations and the package's Init()
  <pkg>.pb.<concern>.cc  the records' engine code, one concern each (see CODE_CONCERNS);
                      the header declares all but the encoding code extern
  <pkg>.descriptor.cc the gzip-compressed file descriptor (protoc's record of the file,
                      without source information; no name, no time stamp in the gzip
                      header)
A package whose records have operations of their own (validation, the span model) keeps
their declarations in the hand-written <pkg>.ops.inc (see OPS_SECTIONS below). The
schema file's comments become the C++ comments. protoc makes the descriptor; building
the programs needs no protoc, only regenerating does.
"""
import argparse
import gzip
import os
import re
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
GENERATOR = "scripts/proto-gen.py"
# The import folders, in protoc's order: a schema's registered name is its path below the
# first that holds it ("op/protobuf/op.proto", "tracing.proto").
IMPORT_ROOTS = ["tolvane", "tracing", "."]


@dataclass
class Schema:
    path: str  # from the repository root
    # A hand-written start-up step of the package (header, function), run after the
    # packages it uses have started and before its registrations.
    start: tuple = None


# The schema packages, each after the packages it imports.
SCHEMAS = [
    Schema("tracing/tracing.proto", start=("tracing/tracing.h", "detail::StartPackage")),
    Schema("tolvane/state/protobuf/state.proto"),
    Schema("tolvane/packet/protobuf/packet.proto"),
    Schema("tolvane/op/protobuf/op.proto"),
    Schema("tolvane/job/protobuf/job.proto"),
    Schema("tolvane/gx/protobuf/gx.proto"),
]


@dataclass
class ValueType:
    cpp: str  # the C++ type, fully qualified
    header: str = None
    # The start-up of the package that makes the type's values: (header, function).
    init: tuple = None
    # What the schema's namespace declares to name the type without its namespace, and
    # the name it gives.
    alias: str = None
    short: str = None


# The types that schema fields name in (tvproto.customtype) and (tvproto.casttype).
VALUE_TYPES = {
    "tracing.TraceID": ValueType("::tracing::TraceID", "tracing/id.h", ("tracing/tracing.h", "::tracing::Init")),
    "tracing.SpanID": ValueType("::tracing::SpanID", "tracing/id.h", ("tracing/tracing.h", "::tracing::Init")),
    "tracing.Timestamp": ValueType("::tracing::Timestamp", "tracing/time.h"),
    "tracing.Duration": ValueType("::tracing::Duration", "tracing/time.h"),
    "protobuf.CompactID": ValueType("::tolvane::packet::protobuf::CompactID", "tolvane/packet/protobuf/compact_id.h",
                                    ("tolvane/packet/protobuf/packet.pb.h", "::tolvane::packet::protobuf::Init"),
                                    "using ::tolvane::packet::protobuf::CompactID;", "CompactID"),
    "strcache.String": ValueType("::tolvane::internal::strcache::String", "tolvane/internal/strcache/string.h",
                                 ("tolvane/internal/strcache/cache.h", "::tolvane::internal::strcache::Init"),
                                 "namespace strcache = ::tolvane::internal::strcache;", "strcache::String"),
    "pbtypes.U128": ValueType("::tolvane::internal::pbtypes::U128", "tolvane/internal/pbtypes/u128.h",
                              ("tolvane/internal/pbtypes/pbtypes.h", "::tolvane::internal::pbtypes::Init"),
                              "using ::tolvane::internal::pbtypes::U128;", "U128"),
    "int64": ValueType("std::int64_t"),
}

# The list type of a record's children when it lists records of its own type (a tree).
TREE_LIST = ValueType("::tolvane::internal::pbtypes::TreeList", "tolvane/internal/pbtypes/tree.h")

# The engine's code of a package's records is instantiated once, in one source per concern
# (so that no one source compiles all of it): (file suffix, macro, what it holds).
CODE_CONCERNS = [
    ("encode", "PROTO_ENCODE_CODE", "size and encoding"),
    ("decode", "PROTO_DECODE_CODE", "decoding"),
    ("compare", "PROTO_COMPARE_CODE", "equality and merging"),
    ("text", "PROTO_TEXT_CODE", "text form"),
]

# The hand-written <pkg>.ops.inc holds sections that the generated header includes:
#   #if defined(PROTO_OPS_BEFORE)   includes and declarations, before the records
#   #elif defined(PROTO_OPS_<Record>) the record's own operations, inside the record
#   #elif defined(PROTO_OPS_AFTER)   declarations after the records
OPS_SECTION = re.compile(r"^\s*#\s*(?:el)?if\s+defined\s*\(\s*PROTO_OPS_(\w+)\s*\)", re.M)



def read_varint(b, i):
    v, shift = 0, 0
    while True:
        c = b[i]
        i += 1
        v |= (c & 0x7F) << shift
        shift += 7
        if c < 0x80:
            return v, i


def fields_of(b):
    """The fields of one encoded record: {number: [value, ...]}, values as int or bytes."""
    out, i = {}, 0
    while i < len(b):
        key, i = read_varint(b, i)
        number, wire = key >> 3, key & 7
        if wire == 0:
            v, i = read_varint(b, i)
        elif wire == 1:
            v, i = int.from_bytes(b[i:i + 8], "little"), i + 8
        elif wire == 2:
            n, i = read_varint(b, i)
            v, i = b[i:i + n], i + n
        elif wire == 5:
            v, i = int.from_bytes(b[i:i + 4], "little"), i + 4
        else:
            sys.exit(f"{GENERATOR}: unexpected wire type {wire} in protoc's descriptor")
        out.setdefault(number, []).append(v)
    return out


def text(f, n, default=""):
    return f[n][-1].decode() if n in f else default


def number(f, n, default=0):
    v = f[n][-1] if n in f else default
    return v - (1 << 64) if v >= 1 << 63 else v


def packed(v):
    out, i = [], 0
    while i < len(v):
        x, i = read_varint(v, i)
        out.append(x)
    return out


# Extensions of encoding/proto/options.proto.
OPT_PACKAGE_PATH, OPT_EQUAL = 51001, 51101
OPT_NULLABLE, OPT_CUSTOMTYPE, OPT_CASTTYPE, OPT_MEMBER, OPT_JSONTAG = 51201, 51202, 51203, 51204, 51205

# FieldDescriptorProto.Type: the C++ member type, the engine's Type name and the name
# in the protocol-buffer runtime.
SCALARS = {
    1: ("double", "kDouble"),
    2: ("float", "kFloat"),
    3: ("std::int64_t", "kInt64"),
    4: ("std::uint64_t", "kUint64"),
    5: ("std::int32_t", "kInt32"),
    6: ("std::uint64_t", "kFixed64"),
    7: ("std::uint32_t", "kFixed32"),
    8: ("bool", "kBool"),
    13: ("std::uint32_t", "kUint32"),
    15: ("std::int32_t", "kSfixed32"),
    16: ("std::int64_t", "kSfixed64"),
    17: ("std::int32_t", "kSint32"),
    18: ("std::int64_t", "kSint64"),
}
# The schema type the engine gives a member of that C++ type when the table says nothing.
DEFAULT_TYPE = {"double": "kDouble", "float": "kFloat", "bool": "kBool", "std::int32_t": "kInt32",
                "std::int64_t": "kInt64", "std::uint32_t": "kUint32", "std::uint64_t": "kUint64"}
T_STRING, T_MESSAGE, T_BYTES, T_ENUM = 9, 11, 12, 14
LABEL_REPEATED = 3


@dataclass
class Comments:
    leading: str = ""
    trailing: str = ""


@dataclass
class EnumValue:
    name: str
    number: int
    deprecated: bool
    comments: Comments


@dataclass
class Enum:
    name: str  # "Measure_Type" for an enum nested in Measure
    full: str  # "tracing.Measure_Type"
    path: list
    values: list
    comments: Comments
    file: "File" = None


@dataclass
class Field:
    name: str
    number: int
    type: int
    type_name: str
    repeated: bool
    json_name: str
    nullable: bool
    customtype: str
    casttype: str
    member: str
    jsontag: str
    comments: Comments


@dataclass
class Message:
    name: str
    full: str
    path: list
    fields: list
    equal: bool
    map_entry: bool
    reserved: list
    nested: list
    comments: Comments
    file: "File" = None


@dataclass
class File:
    name: str
    package: str
    namespace: str
    dependencies: list
    messages: list = field(default_factory=list)  # top-level, in file order
    enums: list = field(default_factory=list)  # top-level first, then nested ones by message
    comments: Comments = field(default_factory=Comments)


def comments_at(locations, path):
    c = locations.get(tuple(path))
    return c if c else Comments()


def parse_file(b, types):
    f = fields_of(b)
    opts = fields_of(f[8][-1]) if 8 in f else {}
    locations = {}
    if 9 in f:
        for loc in fields_of(f[9][-1]).get(1, []):
            lf = fields_of(loc)
            path = tuple(packed(lf[1][0])) if 1 in lf else ()
            locations[path] = Comments(text(lf, 3), text(lf, 4))
    file = File(text(f, 1), text(f, 2), text(opts, OPT_PACKAGE_PATH), [d.decode() for d in f.get(3, [])])
    file.comments = comments_at(locations, [12])
    prefix = file.package + "." if file.package else ""

    def enum(e, name, full, path, comments, key=None):
        ef = fields_of(e)
        values = []
        for vi, v in enumerate(ef.get(2, [])):
            vf = fields_of(v)
            vopts = fields_of(vf[3][-1]) if 3 in vf else {}
            values.append(EnumValue(text(vf, 1), number(vf, 2), bool(number(vopts, 1)),
                                    comments_at(locations, comments + [2, vi])))
        out = Enum(name, full, path, values, comments_at(locations, comments), file)
        types["." + (key or full)] = out
        return out

    def message(m, outer, path, comments):
        mf = fields_of(m)
        name = text(mf, 1)
        full = outer + name
        mopts = fields_of(mf[7][-1]) if 7 in mf else {}
        fields = []
        for fi, fb in enumerate(mf.get(2, [])):
            ff = fields_of(fb)
            fo = fields_of(ff[8][-1]) if 8 in ff else {}
            fields.append(Field(
                name=text(ff, 1), number=number(ff, 3), type=number(ff, 5), type_name=text(ff, 6),
                repeated=number(ff, 4) == LABEL_REPEATED, json_name=text(ff, 10),
                nullable=bool(number(fo, OPT_NULLABLE, 1)), customtype=text(fo, OPT_CUSTOMTYPE),
                casttype=text(fo, OPT_CASTTYPE), member=text(fo, OPT_MEMBER), jsontag=text(fo, OPT_JSONTAG),
                comments=comments_at(locations, comments + [2, fi])))
        reserved = []
        for r in mf.get(9, []):
            rf = fields_of(r)
            reserved.extend(range(number(rf, 1), number(rf, 2)))
        msg = Message(name, full, path, fields, bool(number(mopts, OPT_EQUAL)), bool(number(mopts, 7)),
                      sorted(reserved), [], comments_at(locations, comments), file)
        types["." + full] = msg
        for ni, nb in enumerate(mf.get(3, [])):
            msg.nested.append(message(nb, full + ".", path + [ni], comments + [3, ni]))
        for ei, eb in enumerate(mf.get(4, [])):
            en = text(fields_of(eb), 1)
            nested_enums.append(enum(eb, name + "_" + en, prefix + name + "_" + en, path + [ei], comments + [4, ei],
                                     full + "." + en))
        return msg

    nested_enums = []
    for ei, eb in enumerate(f.get(5, [])):
        n = text(fields_of(eb), 1)
        file.enums.append(enum(eb, n, prefix + n, [ei], [5, ei]))
    for mi, mb in enumerate(f.get(4, [])):
        file.messages.append(message(mb, prefix, [mi], [4, mi]))
    file.enums.extend(nested_enums)
    return file


def protoc(args, proto):
    protoc_path = os.environ.get("PROTOC", "protoc")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "set.pb")
        cmd = [protoc_path] + ["-I" + os.path.join(ROOT, r) for r in IMPORT_ROOTS] + \
            ["--descriptor_set_out=" + out] + args + [proto]
        try:
            subprocess.run(cmd, check=True)
        except FileNotFoundError:
            sys.exit(f"{GENERATOR}: {protoc_path} is not installed (scripts/install-deps.sh test)")
        with open(out, "rb") as f:
            return [bytes(b) for b in fields_of(f.read()).get(1, [])]


def registered_name(path):
    for r in IMPORT_ROOTS:
        rel = os.path.relpath(path, r)
        if not rel.startswith(".."):
            return rel
    sys.exit(f"{GENERATOR}: {path} is not below any of {IMPORT_ROOTS}")


def source_path(name):
    for r in IMPORT_ROOTS:
        p = os.path.normpath(os.path.join(r, name))
        if os.path.exists(os.path.join(ROOT, p)):
            return p
    sys.exit(f"{GENERATOR}: no schema file {name} below {IMPORT_ROOTS}")




def camel(name):
    """A member name from a field name: each lower-case letter that starts the name or
    follows an underscore is upper-cased and that underscore dropped ("trace_id" gives
    "TraceId", "url" "Url")."""
    out, i = [], 0
    if name.startswith("_"):
        out.append("X")
        i = 1
    while i < len(name):
        c = name[i]
        if c == "_" and i + 1 < len(name) and name[i + 1].islower():
            i += 1
            continue
        if c.isdigit():
            out.append(c)
            i += 1
            continue
        out.append(c.upper())
        while i + 1 < len(name) and name[i + 1].islower():
            i += 1
            out.append(name[i])
        i += 1
    return "".join(out)


def json_default(name):
    """protoc's JSON name of a field without json_name: "trace_id" gives "traceId"."""
    out, upper = [], False
    for c in name:
        if c == "_":
            upper = True
        else:
            out.append(c.upper() if upper else c)
            upper = False
    return "".join(out)


def comment(c, indent=""):
    lines = [l[1:] if l.startswith(" ") else l for l in c.rstrip("\n").split("\n")] if c.strip() else []
    return "".join(f"{indent}//{' ' if l else ''}{l.rstrip()}\n" for l in lines)


def pack(head, items, tail, indent):
    """head, the items separated by ", " and tail, broken into lines of at most 120 columns
    (continuation lines start with indent spaces); an item longer than a line stands alone."""
    lines, line = [], head
    for i, item in enumerate(items):
        piece = item + ("," if i + 1 < len(items) else tail)
        sep = "" if line.endswith(("(", "<")) else " "
        if line.strip() and len(line) + len(sep) + len(piece) > 120 and line != head:
            lines.append(line.rstrip())
            line = " " * indent + piece
        else:
            line += sep + piece
    lines.append(line)
    return "\n".join(lines) + "\n"


def plural_numbers(ns):
    s = [str(n) for n in ns]
    return s[0] if len(s) == 1 else ", ".join(s[:-1]) + " and " + s[-1]




class Package:
    def __init__(self, schema, file, descriptor, types):
        self.schema = schema
        self.file = file
        self.descriptor = descriptor
        self.types = types
        self.dir = os.path.dirname(schema.path)
        self.pkg = os.path.splitext(os.path.basename(schema.path))[0]
        self.ns = file.namespace
        if not self.ns:
            sys.exit(f"{GENERATOR}: {schema.path} sets no (tvproto.package_path)")
        self.headers = set()
        self.aliases = []
        self.inits = []  # (header, function), in order of first use
        self.ops = self.read_ops()

    def out(self, suffix):
        return os.path.join(self.dir, self.pkg + suffix)

    def read_ops(self):
        path = self.out(".ops.inc")
        if not os.path.exists(os.path.join(ROOT, path)):
            return set()
        with open(os.path.join(ROOT, path)) as f:
            sections = set(OPS_SECTION.findall(f.read()))
        records = {m.name for m in self.file.messages}
        for s in sections - records - {"BEFORE", "AFTER"}:
            sys.exit(f"{GENERATOR}: {path} has a section PROTO_OPS_{s}, but {self.schema.path} has no record {s}")
        return sections

    def qualify(self, cpp):
        """A C++ name as the schema's namespace writes it: own names after the last part of
        the namespace ("protobuf::Node", "tracing::Tag"), others from the root."""
        own = "::" + self.ns + "::"
        if cpp.startswith(own) and "::" not in cpp[len(own):]:
            return self.ns.split("::")[-1] + "::" + cpp[len(own):]
        return cpp

    def cpp_of(self, t):
        """The C++ name of an enum or record (fully qualified)."""
        ns = t.file.namespace
        if isinstance(t, Enum):
            return f"::{ns}::{t.name}"
        return f"::{ns}::{t.full[len(t.file.package) + 1:] if t.file.package else t.full}"

    def use_value_type(self, name, what):
        vt = VALUE_TYPES.get(name)
        if vt is None:
            sys.exit(f"{GENERATOR}: {self.schema.path}: {what} {name} is not in VALUE_TYPES")
        if vt.header:
            self.headers.add(vt.header)
        if vt.init and vt.init[1] != f"::{self.ns}::Init" and vt.init not in self.inits:
            self.inits.append(vt.init)
        if vt.alias and not vt.cpp.startswith(f"::{self.ns}::"):
            if vt.alias not in self.aliases:
                self.aliases.append(vt.alias)
            return vt.short
        return vt.cpp

    def member(self, msg, f):
        """(C++ member type, default, engine type option) of a field."""
        if f.type in (T_MESSAGE, T_ENUM):
            target = self.types[f.type_name]
            if isinstance(target, Message) and target.map_entry:
                key, value = target.fields[0], target.fields[1]
                if key.type == T_STRING:
                    ktype = "std::string"
                elif key.type in SCALARS:
                    ktype = SCALARS[key.type][0]
                else:
                    sys.exit(f"{GENERATOR}: {msg.full}.{f.name}: unsupported map key")
                if value.type != T_MESSAGE:
                    sys.exit(f"{GENERATOR}: {msg.full}.{f.name}: map values must be records")
                self.headers.add("<map>")
                return f"std::map<{ktype}, {self.qualify(self.cpp_of(self.types[value.type_name]))}>", None, None
            cpp = self.qualify(self.cpp_of(target))
            if isinstance(target, Enum):
                zero = next((v for v in target.values if v.number == 0), target.values[0])
                return cpp, f"{cpp.rsplit('::', 1)[0]}::{zero.name}", None
            if f.repeated:
                if f.nullable:
                    sys.exit(f"{GENERATOR}: {msg.full}.{f.name}: a list of records must be (tvproto.nullable) = false")
                self.headers.add("<vector>")
                if target is msg:
                    self.headers.add(TREE_LIST.header)
                    return f"{TREE_LIST.cpp}<{cpp}>", None, None
                return f"std::vector<{cpp}>", None, None
            if f.nullable:
                self.headers.add("<optional>")
                return f"std::optional<{cpp}>", None, None
            return cpp, None, None
        if f.customtype:
            if f.type != T_BYTES:
                sys.exit(f"{GENERATOR}: {msg.full}.{f.name}: a custom type needs a bytes field")
            cpp = self.qualify(self.use_value_type(f.customtype, "custom type"))
            if f.repeated:
                self.headers.add("<vector>")
                return f"std::vector<{cpp}>", None, None
            return cpp, None, None
        if f.type == T_STRING:
            self.headers.add("<string>")
            if f.repeated:
                self.headers.add("<vector>")
                return "std::vector<std::string>", None, None
            return "std::string", None, None
        if f.type == T_BYTES:
            if f.repeated:
                sys.exit(f"{GENERATOR}: {msg.full}.{f.name}: repeated bytes need a custom type")
            self.headers.add("<vector>")
            return "std::vector<std::uint8_t>", None, None
        if f.type not in SCALARS:
            sys.exit(f"{GENERATOR}: {msg.full}.{f.name}: unsupported field type {f.type}")
        if f.repeated:
            sys.exit(f"{GENERATOR}: {msg.full}.{f.name}: repeated scalars are not supported")
        cpp, schema_type = SCALARS[f.type]
        if f.casttype:
            cast = self.use_value_type(f.casttype, "cast type")
            if cast in DEFAULT_TYPE:
                return cast, "0", None if DEFAULT_TYPE[cast] == schema_type else schema_type
            return self.qualify(cast), None, None
        default = "false" if cpp == "bool" else "0"
        return cpp, default, None if DEFAULT_TYPE[cpp] == schema_type else schema_type

    def record_order(self):
        """Records, each after the records it holds (but itself), in file order otherwise."""
        order, done, busy = [], set(), set()

        def visit(m):
            if m.full in done:
                return
            if m.full in busy:
                sys.exit(f"{GENERATOR}: {m.full} holds itself other than through a list of children")
            busy.add(m.full)
            for f in m.fields:
                t = self.types.get(f.type_name)
                if isinstance(t, Message) and t.map_entry:
                    t = self.types.get(t.fields[1].type_name)
                if isinstance(t, Message) and t is not m and t.file is self.file:
                    visit(t)
            busy.discard(m.full)
            done.add(m.full)
            order.append(m)

        for m in self.file.messages:
            visit(m)
        return order

    def ops_include(self, section):
        path = self.out(".ops.inc")
        return f"#define PROTO_OPS_{section}\n#include \"{path}\"\n#undef PROTO_OPS_{section}\n"

    def record(self, m):
        lines = []
        doc = comment(m.comments.leading)
        if m.reserved:
            ns = m.reserved
            doc += f"// Field number{'s' if len(ns) > 1 else ''} {plural_numbers(ns)} {'are' if len(ns) > 1 else 'is'} reserved.\n"
        members, table = [], []
        tree = None
        for f in m.fields:
            cpp, default, schema_type = self.member(m, f)
            name = f.member or camel(f.name)
            if cpp.startswith(TREE_LIST.cpp):
                tree = name
            trailing = comment(f.comments.trailing).strip()
            lead = comment(f.comments.leading, "  ")
            members.append(f"{lead}  {cpp} {name}{' = ' + default if default else ''};{'  ' + trailing if trailing else ''}\n")
            opts = []
            if f.jsontag:
                opts.append(f'.json = "{f.jsontag}"')
            if f.json_name and f.json_name != json_default(f.name):
                opts.append(f'.json_name = "{f.json_name}"')
            if schema_type:
                opts.append(f".type = ::encoding::proto::Type::{schema_type}")
            args = [name, str(f.number), f'"{f.name}"'] + opts
            table.append((f.number, pack("            PROTO_FIELD(", args, ")", 24).rstrip("\n")))
        lines.append(doc)
        lines.append(f"struct {m.name} {{\n")
        lines.extend(members)
        lines.append(f"  PROTO_MESSAGE({m.name});\n")
        if m.equal:
            lines.append(f"  PROTO_EQUAL({m.name});\n")
        if m.name in self.ops:
            lines.append(self.ops_include(m.name))
        lines.append("};\n")
        if tree:
            lines.append(f"inline {TREE_LIST.cpp}<{m.name}>& TreeChildrenOf({m.name}& m) {{ return m.{tree}; }}\n")
        table.sort()
        head = f'PROTO_TABLE({m.name}, Package, "{m.full}", PROTO_PATH({", ".join(map(str, m.path))})'
        lines.append(head + "".join(",\n" + t for _, t in table) + ");\n")
        return "".join(lines)

    def enum(self, e):
        out = comment(e.comments.leading)
        out += f"enum {e.name} : std::int32_t {{\n"
        for v in e.values:
            note = comment(v.comments.trailing).strip() or ("// deprecated" if v.deprecated else "")
            out += comment(v.comments.leading, "  ") + f"  {v.name} = {v.number},{'  ' + note if note else ''}\n"
        out += "};\n"
        head = f'PROTO_ENUM({e.name}, Package, "{e.full}", PROTO_PATH({", ".join(map(str, e.path))}),'
        out += pack(head, [f"PROTO_VALUE({v.name})" for v in e.values], ");", len("PROTO_ENUM("))
        return out

    def imports(self):
        """The schema packages this one imports: (header, Init)."""
        out = []
        for d in self.file.dependencies:
            if d == "encoding/proto/options.proto":
                continue
            dep = self.types["file:" + d]
            path = os.path.splitext(source_path(d))[0] + ".pb.h"
            out.append((path, f"::{dep.namespace}::Init"))
        return out

    def header(self):
        body = []
        for e in self.file.enums:
            body.append(self.enum(e))
        for m in self.record_order():
            body.append(self.record(m))
        imports = self.imports()
        includes = {"<cstdint>", "<span>", "<string_view>", "encoding/proto/message.h", "encoding/proto/package.h"}
        includes |= self.headers
        includes |= {h for h, _ in imports}
        std = sorted(i for i in includes if i.startswith("<"))
        own = sorted(i for i in includes if not i.startswith("<"))
        skip = "skip" + self.file.package[:1].upper() + self.file.package[1:]
        out = [f"// Generated by {GENERATOR} from {self.schema.path}; do not edit.\n"]
        out.append(comment(self.file.comments.leading))
        out.append(
            f"//\n// Plain records whose members are the fields of {self.pkg}.proto in declaration order,\n"
            f"// each with the wire engine's operations (encoding/proto/message.h; defined in\n"
            f"// {self.pkg}.pb*.cc), their field tables, which also give the JSON key annotations\n"
            f"// that encoders by reflection read, and the enums with their names. Init()\n"
            f"// registers them. A record is not synchronised: decoding or changing one needs\n"
            f"// exclusive access, encoding only reads it; the enums' tables and the package's\n"
            f"// values are made at start-up and only read afterwards, from any thread.\n")
        out.append("#pragma once\n\n")
        out.extend(f"#include {i}\n" for i in std)
        out.append("\n")
        out.extend(f'#include "{i}"\n' for i in own)
        if "BEFORE" in self.ops:
            out.append("\n" + self.ops_include("BEFORE"))
        out.append(f"\nnamespace {self.ns} {{\n\n")
        for a in self.aliases:
            out.append(a + "\n")
        if self.aliases:
            out.append("\n")
        out.append(
            f"// The gzip-compressed file descriptor of {self.file.name} ({self.pkg}.descriptor.cc).\n"
            f"std::string_view CompressedFileDescriptor();\n\n"
            f"// The schema file: its name, compressed descriptor and decode errors.\n"
            f"struct Package : ::encoding::proto::PackageErrorsOf<Package> {{\n"
            f"  static constexpr std::string_view kName = \"{self.file.package}\";\n"
            f"  static constexpr std::string_view kFile = \"{self.file.name}\";\n"
            f"  static std::string_view FileDescriptor() {{ return CompressedFileDescriptor(); }}\n"
            f"  // The package's values: the tables of its enums and its three decode errors.\n"
            f"  static void MakeValues();\n"
            f"}};\n\n"
            f"// The package's skip routine: the length of the field at the front of data.\n"
            f"inline ::base::Result<std::int64_t> {skip}(std::span<const std::uint8_t> data) {{\n"
            f"  return ::encoding::proto::Skip(data, Package::Errors());\n"
            f"}}\n\n"
            f"// Starts the packages this one uses, then registers its enums, records and file\n"
            f"// descriptor; once, however often it is called.\n"
            f"void Init();\n\n")
        out.append("\n".join(body))
        types = [e.name for e in self.file.enums] + [m.name for m in self.file.messages]
        out.append("\n// What Init() registers, in the runtime's order: the enums, then the records in file order.\n")
        out.append(pack("using PackageTypes = ::encoding::proto::TypeList<", types, ">;", 4))
        if "AFTER" in self.ops:
            out.append("\n" + self.ops_include("AFTER"))
        out.append(f"\n}}  // namespace {self.ns}\n")
        files = ", ".join(f"{self.pkg}.pb.{c}.cc" for c, _, _ in CODE_CONCERNS)
        out.append(f"\n// The records' engine code is compiled in the package's sources, the decoding,\n"
                   f"// comparing and text code only there (message.h says why):\n// {files}.\n")
        for m in self.record_order():
            out.append(f"PROTO_EXTERN_CODE({self.ns}::{m.name});\n")
        return "".join(out)

    def code_source(self, macro, what):
        out = [f"// Generated by {GENERATOR} from {self.schema.path}; do not edit.\n"
               f"// The engine's {what} code of the records of {self.file.name} and their operations\n"
               f"// of that kind, compiled here once.\n"
               f'#include "{self.out(".pb.h")}"\n\n']
        for m in self.record_order():
            out.append(f"{macro}({self.ns}::{m.name});\n")
        return "".join(out)

    def source(self):
        inits = self.inits + self.imports()
        includes = sorted({h for h, _ in inits} | ({self.schema.start[0]} if self.schema.start else set()))
        out = [f"// Generated by {GENERATOR} from {self.schema.path}; do not edit.\n"
               f"// The records' remaining operations (the rest are in {self.pkg}.pb.<concern>.cc) and\n"
               f"// the package's start-up.\n"
               f'#include "{self.out(".pb.h")}"\n\n'
               f'#include "base/startup.h"\n']
        out.extend(f'#include "{h}"\n' for h in includes if h != self.out(".pb.h"))
        out.append(f"\nnamespace {self.ns} {{\n\n")
        for m in self.record_order():
            out.append(f"PROTO_RECORD_OPERATIONS({m.name});\n")
        out.append("\nvoid Package::MakeValues() { ::encoding::proto::MakePackageValues<Package>(PackageTypes{}); }\n\n")
        out.append("void Init() {\n  BASE_STARTUP_ONCE({\n    ::base::Init();\n    ::encoding::proto::Init();\n")
        for _, fn in inits:
            out.append(f"    {fn}();\n")
        if self.schema.start:
            out.append(f"    {self.schema.start[1]}();\n")
        out.append("    ::encoding::proto::RegisterPackage<Package>(PackageTypes{});\n  });\n}\n")
        out.append(f"\n}}  // namespace {self.ns}\n")
        return "".join(out)

    def descriptor_source(self):
        compressed = gzip.compress(self.descriptor, compresslevel=9, mtime=0)
        rows = "\n".join("    " + " ".join("0x%02x," % b for b in compressed[i:i + 16])
                         for i in range(0, len(compressed), 16))
        return (f"// Generated by {GENERATOR} from {self.schema.path}; do not edit.\n"
                f"// The gzip-compressed file descriptor: {len(compressed)} bytes ({len(self.descriptor)} uncompressed).\n"
                f"#include <string_view>\n\n"
                f"namespace {self.ns} {{\n\n"
                f"std::string_view CompressedFileDescriptor() {{\n"
                f"  static constexpr unsigned char kData[] = {{\n{rows}\n  }};\n"
                f"  return {{reinterpret_cast<const char*>(kData), sizeof kData}};\n"
                f"}}\n\n"
                f"}}  // namespace {self.ns}\n")


def generate(schema):
    name = registered_name(schema.path)
    types = {}
    files = {}
    for b in protoc(["--include_imports", "--include_source_info"], name):
        parsed = parse_file(b, types)
        files[parsed.name] = parsed
        types["file:" + parsed.name] = parsed
    raw = protoc([], name)
    if len(raw) != 1:
        sys.exit(f"{GENERATOR}: protoc gave {len(raw)} files for {name}")
    pkg = Package(schema, files[name], raw[0], types)
    files = {pkg.out(".pb.h"): pkg.header(), pkg.out(".pb.cc"): pkg.source(),
             pkg.out(".descriptor.cc"): pkg.descriptor_source()}
    for concern, macro, what in CODE_CONCERNS:
        files[pkg.out(f".pb.{concern}.cc")] = pkg.code_source(macro, what)
    return files


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--check", action="store_true", help="compare the generated files instead of writing them")
    args = p.parse_args()
    stale = []
    for schema in SCHEMAS:
        for path, content in generate(schema).items():
            full = os.path.join(ROOT, path)
            try:
                with open(full) as f:
                    current = f.read()
            except FileNotFoundError:
                current = None
            if current == content:
                continue
            if args.check:
                stale.append(path)
            else:
                with open(full, "w") as f:
                    f.write(content)
                print(f"wrote {path}")
    if stale:
        for path in stale:
            print(f"{path} is stale: run {GENERATOR}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
