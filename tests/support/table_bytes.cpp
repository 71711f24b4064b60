#include "support/table_bytes.h"

#include <algorithm>
#include <cstring>

namespace tessaro::test_support {

namespace {

void put16(std::string& s, std::size_t at, std::size_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

std::size_t dbf_record_length(const std::vector<DbfField>& fields) {
    std::size_t length = 1;
    for (const DbfField& f : fields) length += static_cast<std::size_t>(f.length);
    return length;
}

std::string dbf_header(const DbfHeader& header) {
    const std::vector<DbfField>& fields = header.fields;
    const std::size_t terminator = 32 + 32 * fields.size();
    std::string out(terminator + 1 + header.extra_bytes, '\0');
    out[0] = 0x03;
    out[1] = static_cast<char>(header.year);
    out[2] = static_cast<char>(header.month);
    out[3] = static_cast<char>(header.day);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((header.count >> (8 * i)) & 0xFF);
    put16(out, 8, header.header_length.value_or(out.size()));
    put16(out, 10, header.record_length.value_or(dbf_record_length(fields)));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        char* d = &out[32 + 32 * i];
        std::memcpy(d, fields[i].name.data(), std::min<std::size_t>(fields[i].name.size(), 10));
        d[11] = fields[i].type;
        d[16] = static_cast<char>(fields[i].length);
        d[17] = static_cast<char>(fields[i].decimals);
    }
    out[terminator] = 0x0D;
    return out;
}

std::string dbf_record(const std::vector<DbfField>& fields, const std::vector<std::string>& values,
                       bool deleted) {
    std::string out(1, deleted ? '*' : ' ');
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string text = i < values.size() ? values[i] : std::string();
        const auto length = static_cast<std::size_t>(fields[i].length);
        if (text.size() > length) text.resize(length);
        const std::string pad(length - text.size(), ' ');
        out += fields[i].type == 'N' ? pad + text : text + pad;
    }
    return out;
}

std::string dbf_bytes(const std::vector<DbfField>& fields,
                      const std::vector<std::vector<std::string>>& records) {
    DbfHeader header;
    header.fields = fields;
    header.count = static_cast<std::uint32_t>(records.size());
    std::string out = dbf_header(header);
    for (const auto& record : records) out += dbf_record(fields, record);
    out += kEndMark;
    return out;
}

std::string mem_entry(const std::string& name, char type, const std::string& data, int length,
                      int decimals) {
    std::string header(32, '\0');
    std::memcpy(header.data(), name.data(), std::min<std::size_t>(name.size(), 10));
    header[11] = static_cast<char>(type | 0x80);
    // A text's length takes both bytes; a number's second byte is its decimals.
    if (type == 'C') {
        put16(header, 16, static_cast<std::size_t>(length));
    } else {
        header[16] = static_cast<char>(length);
        header[17] = static_cast<char>(decimals);
    }
    return header + data;
}

std::string mem_number(const std::string& name, double value, int length, int decimals) {
    std::string data(8, '\0');
    std::memcpy(data.data(), &value, 8);  // the test hosts are little-endian, as DOS was
    return mem_entry(name, 'N', data, length, decimals);
}

std::string mem_logical(const std::string& name, bool value) {
    return mem_entry(name, 'L', std::string(1, value ? '\1' : '\0'), 1);
}

std::string mem_text(const std::string& name, const std::string& text) {
    return mem_entry(name, 'C', text + '\0', static_cast<int>(text.size()) + 1);
}

std::string mem_bytes(const std::vector<std::pair<std::string, double>>& numbers) {
    std::string out;
    for (const auto& [name, value] : numbers) out += mem_number(name, value);
    out += kEndMark;
    return out;
}

}  // namespace tessaro::test_support
