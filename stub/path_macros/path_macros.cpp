/*
 * Expands the angle-bracket macros in settings text in fixed passes: at most one "<Date=c>" code,
 * then the name and engine-variable macros, then, when the full set is asked for, each directory
 * row of kDirectoryRows in table order. Every machine answer comes through the MacroSource, and
 * directory answers are first normalized by Directory so that ReplaceDirectory alone decides
 * whether the caller's suffix follows. Doubled backslashes are collapsed only when some macro was
 * replaced, and paths with ".." go to the source's FullPath last, after all expansion. Machine
 * lookups for a macro happen only when that macro appears in the text.
 */
#include "stub/path_macros/path_macros.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>

#include "stub/command_line/text_search.h"
#include "stub/package/delimited_list.h"

namespace {

// Which machine answer a directory row stands for; DirectoryValue turns each into text, and kEmpty
// rows simply erase their macro.
enum class Value {
    kEmpty,
    kApplication,
    kCommon,
    kAuxiliary,
    kWindows,
    kSystem,
    kSystem16,
    kApplicationDrive,
    kWindowsDrive,
    kSystemDrive,
    kOriginDrive,
    kApplicationDisk,
    kWindowsDisk,
    kSystemDisk,
    kOriginDisk,
    kStartMenuSetting,
    kProgramFiles,
    kCommonFiles,
    kFonts,
    kStub,
    kOrigin,
    kTemp,
    kUser,
    kDocumentsAndSettings,
    kUserAppData,
    kUserLocalAppData,
    kMyDocuments,
    kUserStartMenu,
    kUserPrograms,
    kUserDesktop,
    kAllUsers,
    kAllUsersAppData,
    kAllUsersDocuments,
    kAllUsersStartMenu,
    kAllUsersPrograms,
    kAllUsersDesktop,
};

// Every name in `names` is replaced by the same text, so aliases such as "<WinDir>" and "<Windows
// Directory>" share one row.
struct DirectoryRow {
    std::initializer_list<const char*> names;
    Value value;
    // Dropped (replaced by empty text) when an earlier directory row already matched.
    bool onlyWithoutEarlierMatch = false;
};

// In the order they are replaced. The three "<Install...Dir>" names follow the rows whose match
// makes them empty.
const DirectoryRow kDirectoryRows[] = {
    {{"<UnInstallExePath>"}, Value::kEmpty},
    {{"<RunTimeDir_1>", "<RunTimeDir_2>", "<RunTimeDir_3>", "<RunTimeDir_4>", "<RunTimeDir_5>",
      "<RunTimeDir_6>", "<RunTimeDir_7>", "<RunTimeDir_8>"},
     Value::kEmpty},
    {{"<Application Folder>"}, Value::kApplication},
    {{"<Common Folder>"}, Value::kCommon},
    {{"<Auxiliary Folder>"}, Value::kAuxiliary},
    {{"<AbsoluteDir>"}, Value::kEmpty},
    {{"<Windows Directory>", "<WinDir>"}, Value::kWindows},
    {{"<System Directory>", "<WinSysDir>", "<WinSys32Dir>"}, Value::kSystem},
    {{"<System16 Directory>", "<WinSys16Dir>"}, Value::kSystem16},
    {{"<InstallDir>"}, Value::kApplication, true},
    {{"<InstallCommonDir>"}, Value::kCommon, true},
    {{"<InstallAuxDir>"}, Value::kAuxiliary, true},
    {{"<InstallDrive>"}, Value::kApplicationDrive},
    {{"<WinDrive>"}, Value::kWindowsDrive},
    {{"<WinSysDrive>"}, Value::kSystemDrive},
    {{"<OriginDrive>"}, Value::kOriginDrive},
    {{"<InstallDisk>"}, Value::kApplicationDisk},
    {{"<WinDisk>"}, Value::kWindowsDisk},
    {{"<WinSysDisk>"}, Value::kSystemDisk},
    {{"<OriginDisk>"}, Value::kOriginDisk},
    {{"<StartMenuDir>"}, Value::kStartMenuSetting},
    {{"<ProgramFilesDir>"}, Value::kProgramFiles},
    {{"<CommonFilesDir>"}, Value::kCommonFiles},
    {{"<FontDir>"}, Value::kFonts},
    {{"<SrcDir>", "<ServiceDir>"}, Value::kStub},
    {{"<OriginDir>"}, Value::kOrigin},
    {{"<TempDir>"}, Value::kTemp},
    {{"<UserDir>"}, Value::kUser},
    {{"<DocumentsAndSettingsDir>"}, Value::kDocumentsAndSettings},
    {{"<UserAppDataDir>"}, Value::kUserAppData},
    {{"<UserLocalAppDataDir>"}, Value::kUserLocalAppData},
    {{"<MyDocumentsDir>"}, Value::kMyDocuments},
    {{"<UserStartMenuDir>"}, Value::kUserStartMenu},
    {{"<UserStartProgramMenuDir>"}, Value::kUserPrograms},
    {{"<UserDesktopDir>"}, Value::kUserDesktop},
    {{"<AllUsersDir>"}, Value::kAllUsers},
    {{"<AllUsersAppDataDir>"}, Value::kAllUsersAppData},
    {{"<AllUsersDocumentsDir>"}, Value::kAllUsersDocuments},
    {{"<AllUsersStartMenuDir>"}, Value::kAllUsersStartMenu},
    {{"<AllUsersStartProgramMenuDir>"}, Value::kAllUsersPrograms},
    {{"<AllUsersDesktopDir>"}, Value::kAllUsersDesktop},
};

// Installer-engine variables the stub has no source for.
constexpr const char* kEngineVariables[] = {
    "<EnteredUserName>",         "<EnteredCompanyName>", "<EnteredSerialNum>",
    "<EnteredStartProgramMenu>", "<VendorCompanyName>",  "<ProjectName>",
    "<ProgramDescriptiveName>",  "<ProgramVersion>",     "<SelectedLanguage>",
};

// A directory as a value: without a trailing backslash, except a drive root ("C:\").
std::string Directory(std::string path) {
    // Strips backslashes from the end one at a time but stops at one character or at a drive root:
    // "C:\Common\" gives "C:\Common", a drive root with an extra backslash drops back to "C:\",
    // and a lone "\" stays.
    while (path.size() > 1 && path.back() == '\\' && !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    return path;
}

// Empty when there is no backslash, which lets a climbing loop stop; otherwise the text before the
// last backslash, trimmed by Directory, so "C:\Users\pat\Documents" gives "C:\Users\pat" and
// "C:\Users" gives "C:" with no backslash.
std::string ParentOf(std::string_view path) {
    const size_t slash = path.find_last_of('\\');
    return slash == std::string_view::npos ? std::string() : Directory(std::string(path, 0, slash));
}

// An empty directory yields empty text rather than "\rest", so a fallback built on an unknown
// directory stays empty and later Or or DirectoryExists checks see the failure.
std::string Join(std::string_view directory, std::string_view rest) {
    return directory.empty() ? std::string() : std::string(directory) + "\\" + std::string(rest);
}

// Empty text counts as a failed answer, as MacroSource gives for a failed lookup, so the fallback
// is used.
std::string Or(std::string value, std::string fallback) {
    return value.empty() ? fallback : value;
}

// The parent `levels` up of the documents folder, or the profile fallbacks.
std::string UserDirectory(const MacroSource& source, int levels) {
    // Climbs from the documents folder: level 1 turns "C:\Users\pat\Documents" into
    // "C:\Users\pat", level 2 into "C:\Users"; the loop stops early once a parent comes back
    // empty.
    std::string up = Directory(source.Folder(MacroFolder::kDocuments));
    for (int i = 0; i < levels && !up.empty(); ++i) up = ParentOf(up);
    // The climbed directory is used only when the machine reports that it exists.
    if (!up.empty() && source.DirectoryExists(up)) return up;
    const std::string windows = Directory(source.WindowsDirectory());
    // Next the per-user profile under the Windows directory, with blanks trimmed from the logged
    // user name; Join keeps it empty when the Windows directory is unknown.
    const std::string profile =
        Join(Join(windows, "Profiles"), TrimBlanks(source.LoggedUserName()));
    if (!profile.empty() && source.DirectoryExists(profile)) return profile;
    // Last resort: the Windows directory itself, which may be empty.
    return windows;
}

// The parent of the common application-data folder, e.g. "C:\ProgramData\All" gives
// "C:\ProgramData"; when that folder is unknown ParentOf yields empty and the Windows directory is
// used.
std::string AllUsersDirectory(const MacroSource& source) {
    return Or(ParentOf(Directory(source.Folder(MacroFolder::kCommonAppData))),
              Directory(source.WindowsDirectory()));
}

// The caller builds the fallback before this call, so its lookups, including any DirectoryExists
// probes inside UserDirectory, run even when the shell folder answers.
std::string FolderOr(const MacroSource& source, MacroFolder folder, std::string fallback) {
    return Or(Directory(source.Folder(folder)), std::move(fallback));
}

std::string System16Directory(const MacroSource& source) {
    const std::string system = Directory(source.SystemDirectory());
    // Removes the last "32" in the system path, wherever it stands, and takes the result if it
    // exists: "C:\Windows\system32" becomes "C:\Windows\system".
    const size_t digits = system.rfind("32");
    if (digits != std::string::npos) {
        const std::string without = system.substr(0, digits) + system.substr(digits + 2);
        if (source.DirectoryExists(without)) return without;
    }
    // Then the Windows directory's "System" subfolder; the system directory itself when neither
    // exists.
    const std::string legacy = Join(Directory(source.WindowsDirectory()), "System");
    if (!legacy.empty() && source.DirectoryExists(legacy)) return legacy;
    return system;
}

// Turns a row's Value into text by asking the source; most answers pass through Directory so that
// none ends in a backslash except a drive root, which keeps the bare-or-suffix choice in
// ReplaceDirectory the same for every row.
std::string DirectoryValue(Value value, const MacroSource& source) {
    switch (value) {
        case Value::kEmpty:
            return {};
        case Value::kApplication:
            return Directory(source.Installation().application);
        case Value::kCommon:
            return Directory(source.Installation().common);
        case Value::kAuxiliary:
            return Directory(source.Installation().auxiliary);
        case Value::kWindows:
            return Directory(source.WindowsDirectory());
        case Value::kSystem:
            return Directory(source.SystemDirectory());
        case Value::kSystem16:
            return System16Directory(source);
        case Value::kApplicationDrive:
            // Drive values take the first three characters of the raw answer, whatever they are,
            // so "C:\Prog" gives "C:\"; a shorter answer is returned whole.
            return source.Installation().application.substr(0, 3);
        case Value::kWindowsDrive:
            return source.WindowsDirectory().substr(0, 3);
        case Value::kSystemDrive:
            return source.SystemDirectory().substr(0, 3);
        case Value::kOriginDrive:
            return source.OriginDirectory().substr(0, 3);
        case Value::kApplicationDisk:
            // Disk values take two characters: "C:\Prog" gives "C:".
            return source.Installation().application.substr(0, 2);
        case Value::kWindowsDisk:
            return source.WindowsDirectory().substr(0, 2);
        case Value::kSystemDisk:
            return source.SystemDirectory().substr(0, 2);
        case Value::kOriginDisk:
            return source.OriginDirectory().substr(0, 2);
        case Value::kStartMenuSetting:
            return Directory(source.Registry(MacroRegistryValue::kStartMenu));
        case Value::kProgramFiles:
            return Directory(source.Registry(MacroRegistryValue::kProgramFilesDir));
        case Value::kCommonFiles:
            return Directory(source.Registry(MacroRegistryValue::kCommonFilesDir));
        case Value::kFonts: {
            // The registered fonts folder counts only if it exists; otherwise the Windows
            // directory's "Fonts" subfolder, so "C:\NoFonts" on a machine without it gives
            // "C:\Windows\Fonts".
            const std::string fonts = Directory(source.Registry(MacroRegistryValue::kFonts));
            if (!fonts.empty() && source.DirectoryExists(fonts)) return fonts;
            return Join(Directory(source.WindowsDirectory()), "Fonts");
        }
        case Value::kStub:
            return Directory(source.StubDirectory());
        case Value::kOrigin:
            return Directory(source.OriginDirectory());
        case Value::kTemp:
            return Directory(source.TempDirectory());
        case Value::kUser:
            return UserDirectory(source, 1);
        case Value::kDocumentsAndSettings:
            return UserDirectory(source, 2);
        case Value::kUserAppData:
            // The same "Application Data" fallback serves both the roaming and the local case.
            return FolderOr(source, MacroFolder::kAppData,
                            Join(UserDirectory(source, 1), "Application Data"));
        case Value::kUserLocalAppData:
            return FolderOr(source, MacroFolder::kLocalAppData,
                            Join(UserDirectory(source, 1), "Application Data"));
        case Value::kMyDocuments:
            return FolderOr(source, MacroFolder::kDocuments,
                            Join(UserDirectory(source, 1), "My Documents"));
        case Value::kUserStartMenu:
            return FolderOr(source, MacroFolder::kStartMenu,
                            Join(UserDirectory(source, 1), "Start Menu"));
        case Value::kUserPrograms:
            return FolderOr(source, MacroFolder::kPrograms,
                            Join(UserDirectory(source, 1), "Start Menu\\Programs"));
        case Value::kUserDesktop:
            return FolderOr(source, MacroFolder::kDesktop,
                            Join(UserDirectory(source, 1), "Desktop"));
        case Value::kAllUsers:
            return AllUsersDirectory(source);
        case Value::kAllUsersAppData:
            return FolderOr(source, MacroFolder::kCommonAppData,
                            Join(Directory(source.WindowsDirectory()), "Application Data"));
        case Value::kAllUsersDocuments:
            return FolderOr(source, MacroFolder::kCommonDocuments,
                            Join(Directory(source.WindowsDirectory()), "Documents"));
        case Value::kAllUsersStartMenu:
            return FolderOr(source, MacroFolder::kCommonStartMenu,
                            Join(AllUsersDirectory(source), "Start Menu"));
        case Value::kAllUsersPrograms:
            return FolderOr(source, MacroFolder::kCommonPrograms,
                            Join(AllUsersDirectory(source), "Start Menu\\Programs"));
        case Value::kAllUsersDesktop:
            return FolderOr(source, MacroFolder::kCommonDesktop,
                            Join(AllUsersDirectory(source), "Desktop"));
    }
    // Reached only for a value outside the enumeration, and gives empty text.
    return {};
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The delimiter of the list the whole text forms, or 0.
char ListDelimiter(std::string_view text) {
    // A list is text at least two long that begins and ends with the same character;
    // "|<WinDir>|<TempDir>|" gives '|', while text framed by '<' or by a letter gives 0.
    if (text.size() < 2 || text.front() != text.back()) return 0;
    const char delimiter = text.front();
    return delimiter == '<' || IsLetter(delimiter) ? 0 : delimiter;
}

// Every occurrence of `name` replaced by `value`; the value is looked up only when needed.
template <typename Lookup>
bool ReplaceEvery(std::string& text, std::string_view name, Lookup lookup) {
    // Matching ignores case, so "<username>" is replaced like "<UserName>".
    size_t at = FindNoCase(text, name);
    if (at == std::string::npos) return false;
    // The lookup runs once and only after a first match, so an absent macro never causes a machine
    // call.
    const std::string value = lookup();
    while (at != std::string::npos) {
        text.replace(at, name.size(), value);
        // Resumes after the inserted value, so a value containing `name` is not expanded again by
        // this pass; later passes in ExpandMacros still scan it.
        at = FindNoCase(text, name, at + value.size());
    }
    // True on any match, even when the value happens to equal the macro text; the caller uses this
    // to decide on collapsing backslashes.
    return true;
}

// Like ReplaceEvery, with `suffix` after the directory wherever more path follows the macro.
bool ReplaceDirectory(std::string& text, std::string_view name, std::string_view suffix,
                      const std::string& directory) {
    size_t at = FindNoCase(text, name);
    if (at == std::string::npos) return false;
    while (at != std::string::npos) {
        const size_t after = at + name.size();
        // Recomputed for each occurrence because the previous replacement may have changed the
        // text's first or last character.
        const char delimiter = ListDelimiter(text);
        // Bare when there is no directory, the macro ends the text, a blank follows, or the list
        // delimiter follows: "<InstallDir> /S" gives "C:\Prog /S", while "<InstallDir>app.exe"
        // with suffix "\" gives "C:\Prog\app.exe".
        const bool bare = directory.empty() || after == text.size() || text[after] == ' ' ||
                          (delimiter != 0 && text[after] == delimiter);
        // A backslash already after the macro still gets the suffix: "<installdir>\bin" first
        // becomes C:\Prog, two backslashes, bin; ExpandMacros later collapses the pair.
        const std::string value = bare ? directory : directory + std::string(suffix);
        text.replace(at, name.size(), value);
        at = FindNoCase(text, name, at + value.size());
    }
    return true;
}

std::string Digits(int value, int width) {
    char buffer[16];
    // Zero-padded to `width` digits: Digits(5, 2) is "05" and Digits(2026, 4) is "2026"; a wider
    // number prints in full.
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

// True for a ".." step written next to a backslash on either side, e.g. "C:\Prog\..\a" or "..\x";
// a bare ".." with no backslash is not a match.
bool IsDots(std::string_view text) {
    return text.find("\\..") != std::string_view::npos ||
           text.find("..\\") != std::string_view::npos;
}

std::string ResolveDots(const std::string& text, const MacroSource& source) {
    if (!IsDots(text)) return text;
    // Any equal first and last character counts here, but only ',' and '|' are then split as
    // lists; all other text goes whole to FullPath.
    const char delimiter = text.size() >= 2 && text.front() == text.back() ? text.front() : 0;
    if (delimiter != ',' && delimiter != '|') return source.FullPath(text);
    const DelimitedList list(text);
    // Rebuilt with the delimiter first and after every item, so "|C:\Prog\..\a|C:\Temp|" gives
    // "|C:\a|C:\Temp|" with a FullPath that folds "..", and only items with dots reach FullPath.
    std::string out(1, delimiter);
    for (size_t i = 0; i < list.ItemCount(); ++i) {
        const std::string item = list.ItemAt(i);
        out += IsDots(item) ? source.FullPath(item) : item;
        out += delimiter;
    }
    return out;
}

}  // namespace

// Builds the text for one "<Date=" code from `now`; the two-digit year is the year modulo 100, so
// 2026 prints "26", and only the '#' form asks the source, for the long month name.
bool FormatMacroDate(char code, const LocalTime& now, const MacroSource& source, std::string* out) {
    const std::string dd = Digits(now.day, 2), mm = Digits(now.month, 2);
    const std::string yy = Digits(now.year % 100, 2), yyyy = Digits(now.year, 4);
    switch (code) {
        case '#':
            *out = dd + "/" + source.MonthName(now.month) + "/" + yyyy;
            return true;
        case '0': {
            // Counts days from 2000-01-01 plus the elapsed fraction of the day, then rounds the
            // absolute value: 2026-12-11 17:05:09 is 9841 + 0.71 and gives 9842, and 1999-12-31
            // 06:00 is -1 + 0.25 = -0.75 and gives 1.
            const double days = static_cast<double>(DaysFromCivil(now.year, now.month, now.day) -
                                                    DaysFromCivil(2000, 1, 1)) +
                                (now.hour * 3600 + now.minute * 60 + now.second) / 86400.0;
            *out = std::to_string(static_cast<long long>(std::llround(std::fabs(days))));
            return true;
        }
        case '1':
            *out = dd + "-" + mm + "-" + yy;
            return true;
        case '2':
            *out = mm + "-" + dd + "-" + yy;
            return true;
        case '3':
            *out = yy + "-" + mm + "-" + dd;
            return true;
        case '4':
            *out = dd + "-" + mm + "-" + yyyy;
            return true;
        case '5':
            *out = mm + "-" + dd + "-" + yyyy;
            return true;
        case '6':
            *out = yyyy + "-" + mm + "-" + dd;
            return true;
        case '7':
            *out = yyyy + "-" + mm + "-" + dd + " " + Digits(now.hour, 2) + ":" +
                   Digits(now.minute, 2) + ":" + Digits(now.second, 2);
            return true;
        default:
            return false;
    }
}

std::string RemoveDoubledBackslashes(std::string_view text, const MacroSource& source) {
    if (text.empty()) return {};
    // Unlike ListDelimiter, any equal first and last character counts here, letters and '<'
    // included.
    const char delimiter = text.front() == text.back() ? text.front() : 0;
    // The first character is copied untouched and never checked as part of a pair, which is what
    // keeps the leading pair of a network path such as "\\server" intact.
    std::string rest(text.substr(1));
    // Kept: a pair whose first backslash is the second byte of a double-byte character, and a
    // pair right after the list's delimiter (a network path as an item).
    const auto keep = [&](size_t first) {
        // `first` indexes the pair's first backslash in `rest`; when the pair starts `rest` the
        // character before it is the text's first character, and the lead-byte test is skipped for
        // that case.
        const char before = first == 0 ? text.front() : rest[first - 1];
        if (first > 0 && source.IsLeadByte(static_cast<unsigned char>(before))) return true;
        return delimiter != 0 && before == delimiter;
    };
    // Scans backwards and erases the second backslash of each pair, so a run of four backslashes
    // shrinks to one as the scan walks left over it.
    for (size_t i = rest.size(); i-- > 1;) {
        if (i >= rest.size() || rest[i] != '\\' || rest[i - 1] != '\\') continue;
        if (!keep(i - 1)) rest.erase(i, 1);
    }
    return std::string(1, text.front()) + rest;
}

std::string ExpandMacros(std::string_view text, std::string_view suffix, bool resolveDots,
                         bool fullSet, const MacroSource& source) {
    std::string out(text);
    bool replaced = false;
    // All macro work needs a '<'; text without one goes straight to dot resolution and otherwise
    // comes back unchanged.
    if (out.find('<') != std::string::npos) {
        const size_t date = FindNoCase(out, "<Date=");
        std::string formatted;
        // Only the first "<Date=" is considered, and only in the exact eight-character form
        // "<Date=c>" with a known code; the bounds check keeps the '>' test inside the text, Now
        // is asked only once the form matches, and a later "<Date=...>" stays as written.
        if (date != std::string::npos && date + 7 < out.size() && out[date + 7] == '>' &&
            FormatMacroDate(out[date + 6], source.Now(), source, &formatted)) {
            out.replace(date, 8, formatted);
            replaced = true;
        }
        // Serves <LoggedUserName> and the fallback of <UserName>; each run asks the source again.
        const auto logged = [&] { return std::string(TrimBlanks(source.LoggedUserName())); };
        // The passes run in this order over the whole text, so a value inserted by an earlier pass
        // that contains a later macro name, such as a user name of "<UserName>", is expanded by
        // the later pass.
        replaced |= ReplaceEvery(out, "<LoggedUserName>", logged);
        replaced |= ReplaceEvery(out, "<UserName>", [&] {
            return Or(source.Registry(MacroRegistryValue::kRegisteredOwner), logged());
        });
        replaced |= ReplaceEvery(out, "<CompanyName>", [&] {
            return source.Registry(MacroRegistryValue::kRegisteredOrganization);
        });
        replaced |= ReplaceEvery(out, "<ComputerName>",
                                 [&] { return std::string(TrimBlanks(source.ComputerName())); });
        replaced |= ReplaceEvery(out, "<CurrentDomainName>", [&] { return source.DomainName(); });
        // The exit code is reported as "0" whenever the macro appears.
        replaced |= ReplaceEvery(out, "<LastExecutableExitCode>", [] { return std::string("0"); });
        // Engine variables are erased, so "[<EnteredUserName><ProgramVersion>]" becomes "[]".
        for (const char* name : kEngineVariables)
            replaced |= ReplaceEvery(out, name, [] { return std::string(); });

        if (fullSet) {
            // Snapshot taken after the date and name passes, so only directory rows count as an
            // earlier match.
            const std::string before = out;
            std::optional<bool> earlierMatch;  // taken when the first dropped row comes
            for (const DirectoryRow& row : kDirectoryRows) {
                // Decided once, at the first row marked onlyWithoutEarlierMatch, by whether any
                // earlier row changed the text: "<WinDir><InstallDir>x.ini" first becomes
                // C:\Windows plus the suffix, then <InstallDir> is dropped to empty and the result
                // is "C:\Windows\x.ini".
                if (row.onlyWithoutEarlierMatch && !earlierMatch) earlierMatch = out != before;
                const bool dropped = row.onlyWithoutEarlierMatch && *earlierMatch;
                for (const char* name : row.names) {
                    // DirectoryValue is computed only for names present in the text, so absent
                    // rows never query the machine.
                    if (FindNoCase(out, name) == std::string::npos) continue;
                    replaced |= ReplaceDirectory(
                        out, name, suffix,
                        dropped ? std::string() : DirectoryValue(row.value, source));
                }
            }
        }
        // Collapsing happens only after a replacement, so text with no known macro keeps any
        // doubled backslashes it came with.
        if (replaced) out = RemoveDoubledBackslashes(out, source);
    }
    // Dots are resolved after every replacement, so a ".." written right after a directory macro
    // resolves against the expanded directory.
    if (resolveDots) out = ResolveDots(out, source);
    return out;
}
