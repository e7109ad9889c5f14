#include "tools/package_builder/authenticode_summary.h"

#include "stub/package/certificate_table.h"

std::string AuthenticodeSummary(FileReader& file, const TrailerPlace& place) {
    const CertificateTable table = ReadCertificateTable(file);
    switch (table.state) {
        case CertificateTableState::kNotExecutable:
            return "none (not an executable)";
        case CertificateTableState::kNone:
            return "none";
        case CertificateTableState::kDamaged:
            return "damaged: " + table.damage;
        case CertificateTableState::kPresent:
            break;
    }
    std::string text = DescribeCertificate(table) + ", " + std::to_string(table.size) +
                       " bytes at " + std::to_string(table.offset);
    if (!place.ok()) return text;
    if (table.offset >= place.trailerEnd) return text + ", after the trailer";
    return text + ", before the trailer's end: it does not cover the package";
}
