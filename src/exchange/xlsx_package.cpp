/*
 * Finds the parts of an Office Open XML package that hold the workbook, its first worksheet and
 * its shared strings. It starts at the package relationships, follows them to the workbook part,
 * and then uses that part's own relationships to turn sheet ids into part names. Targets are
 * resolved to plain archive paths before they are looked up. A missing workbook or worksheet part
 * ends in WorkbookError, while missing shared strings leave an empty name.
 */
#include "xlsx_package.h"

#include "exchange/sheet_table.h"
#include "exchange/xml_part.h"
#include "exchange/xml_scanner.h"
#include "exchange/zip_archive.h"

#include <vector>

namespace taldor {

namespace {

// The raw attributes of every element called `name`, in document order.
class ElementCollector : public XmlHandler {
public:
    // Keeps a view of the name, so the characters must outlive the collector; the callers here
    // pass string literals.
    explicit ElementCollector(std::string_view name) : m_name(name) {}
    void start_tag(std::string_view name, std::string_view attributes, bool) override {
        if (name == m_name) {
            // Copied into a string of its own, so the attributes stay usable once the scan and its
            // input are gone.
            m_found.emplace_back(attributes);
        }
    }
    void end_tag(std::string_view) override {}
    void text(std::string_view, bool) override {}
    const std::vector<std::string>& found() const { return m_found; }

private:
    std::string_view m_name;
    std::vector<std::string> m_found;
};

// The attribute's decoded text. An absent attribute and an empty one both give an empty string, so
// callers cannot tell them apart.
std::string attribute_text(const std::string& attributes, std::string_view name) {
    std::string text;
    if (const auto raw = xml_attribute(attributes, name)) {
        append_xml_text(text, *raw);
    }
    return text;
}

struct Relationship {
    std::string id;
    std::string type;
    std::string target;
};

std::vector<Relationship> read_relationships(ZipArchive& archive, const std::string& part) {
    ElementCollector collector("Relationship");
    scan_xml_bytes(archive.read_all(part), collector);
    std::vector<Relationship> relationships;
    for (const std::string& attributes : collector.found()) {
        // An external target lies outside the package and names no part of the archive.
        if (attribute_text(attributes, "TargetMode") == "External") {
            continue;
        }
        relationships.push_back({attribute_text(attributes, "Id"), attribute_text(attributes, "Type"),
                                 attribute_text(attributes, "Target")});
    }
    return relationships;
}

// Keeps the trailing slash so that a target can be appended directly: `xl/workbook.xml` gives
// `xl/`, and a part at the top level gives an empty string.
std::string folder_of(const std::string& part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// For `xl/workbook.xml` this is `xl/_rels/workbook.xml.rels`.
std::string relationships_part_of(const std::string& part) {
    const auto slash = part.rfind('/');
    const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder_of(part) + "_rels/" + name + ".rels";
}

// Compares only the last segment of the type URI, so the same kind matches under different
// namespace prefixes. The slash before it is required: `a/worksheet` matches `worksheet`, but
// `a/myworksheet` and a bare `worksheet` do not.
bool type_is(const std::string& type, std::string_view kind) {
    return type.size() > kind.size() && type.ends_with(kind) && type[type.size() - kind.size() - 1] == '/';
}

// The stored name of the part, WorkbookError when the archive lacks it.
std::string existing_part(ZipArchive& archive, const std::string& name, const char* what) {
    std::string stored = archive.find(name);
    if (stored.empty()) {
        throw WorkbookError(std::string("the workbook has no ") + what + " (" + name + ")");
    }
    return stored;
}

// The first officeDocument relationship decides: if its part is missing, that is an error and the
// usual path is not tried. The usual path serves packages without such a relationship.
std::string locate_workbook(ZipArchive& archive) {
    const std::string package_relationships = archive.find("_rels/.rels");
    if (!package_relationships.empty()) {
        for (const Relationship& relationship : read_relationships(archive, package_relationships)) {
            if (type_is(relationship.type, "officeDocument")) {
                return existing_part(archive, resolve_part_target("", relationship.target), "workbook part");
            }
        }
    }
    return existing_part(archive, "xl/workbook.xml", "workbook part");
}

} // namespace

// A leading slash means the target counts from the package root, otherwise from base_folder. With
// base `xl/`, `worksheets/./sheet1.xml` gives `xl/worksheets/sheet1.xml`, and `../data/a.xml`
// gives `data/a.xml`.
std::string resolve_part_target(const std::string& base_folder, const std::string& target) {
    std::string path = !target.empty() && target.front() == '/' ? target.substr(1) : base_folder + target;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        const std::string piece = path.substr(start, slash - start);
        if (piece == "..") {
            // A `..` above the root is dropped, so the result never climbs out of the package.
            if (!pieces.empty()) {
                pieces.pop_back();
            }
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        // After the last piece this is one past the path's size, which ends the loop.
        start = slash + 1;
    }
    std::string resolved;
    for (const std::string& piece : pieces) {
        if (!resolved.empty()) {
            resolved += '/';
        }
        resolved += piece;
    }
    return resolved;
}

WorkbookParts locate_workbook_parts(ZipArchive& archive) {
    WorkbookParts parts;
    parts.workbook = locate_workbook(archive);
    const std::string folder = folder_of(parts.workbook);
    const std::vector<Relationship> relationships =
        read_relationships(archive, relationships_part_of(parts.workbook));

    ElementCollector sheets("sheet");
    scan_xml_bytes(archive.read_all(parts.workbook), sheets);
    for (const std::string& attributes : sheets.found()) {
        const std::string id = attribute_text(attributes, "id");
        for (const Relationship& relationship : relationships) {
            // An entry whose relationship is of another kind, such as a chart sheet, is passed
            // over, so the first sheet is the first real worksheet in the workbook's order. If
            // that worksheet's part is missing, the call throws instead of trying the next.
            if (relationship.id == id && type_is(relationship.type, "worksheet")) {
                parts.first_sheet = existing_part(archive, resolve_part_target(folder, relationship.target),
                                                  "worksheet part");
                break;
            }
        }
        if (!parts.first_sheet.empty()) {
            break;
        }
    }
    if (parts.first_sheet.empty()) {
        throw WorkbookError("the workbook has no worksheet");
    }
    for (const Relationship& relationship : relationships) {
        if (type_is(relationship.type, "sharedStrings")) {
            // Gives an empty name when the archive lacks the part, which leads to the usual name
            // below.
            parts.shared_strings = archive.find(resolve_part_target(folder, relationship.target));
            break;
        }
    }
    if (parts.shared_strings.empty()) {
        // May stay empty as well: a workbook without shared strings is accepted, so callers must
        // check for an empty name.
        parts.shared_strings = archive.find(folder + "sharedStrings.xml");
    }
    return parts;
}

} // namespace taldor
