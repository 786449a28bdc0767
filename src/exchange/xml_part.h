#pragma once

#include <string_view>

namespace taldor {

class ZipPart;

// Receives the tokens of an XML part in document order (see XmlScanner for their form).
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void start_tag(std::string_view name, std::string_view attributes, bool self_closing) = 0;
    virtual void end_tag(std::string_view name) = 0;
    virtual void text(std::string_view raw, bool cdata) = 0;
};

// Scans a part of the archive while unpacking it, holding only a window of its bytes (a token
// longer than the window widens it), and hands every token to `handler`.
void scan_xml_part(ZipPart& part, XmlHandler& handler);
// The same for a part already in memory.
void scan_xml_bytes(std::string_view bytes, XmlHandler& handler);

} // namespace taldor
