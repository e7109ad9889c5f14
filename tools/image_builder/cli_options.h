// The options of tessel-image's commands as data: each command lists its options in a constexpr
// table (name, what it takes, help, and the handler that stores the value in the command's
// arguments), and one routine walks argv against that table.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tools/image_builder/image_builder.h"

namespace imgb_cli {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

inline int UsageError(const char* subcommand, const std::string& message) {
    std::fprintf(stderr, "tessel-image %s: %s\nRun \"tessel-image help\" for the options.\n",
                 subcommand, message.c_str());
    return kExitUsage;
}

inline bool ParseNumber(std::string_view text, uint64_t limit, uint64_t* value) {
    std::string copy(text);
    if (copy.empty() || copy[0] == '-' || copy[0] == '+' || copy[0] == ' ') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long parsed = std::strtoull(copy.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || parsed > limit) return false;
    *value = parsed;
    return true;
}

// One option of a command whose arguments are an `Args`: `argument` is null for a switch. `set`
// answers an error text, empty when the value was taken.
template <typename Args>
struct Option {
    const char* name;
    const char* argument;
    const char* help;
    std::string (*set)(Args& args, std::string_view value);
};

// ---- handlers that store into one field -------------------------------------------------------

template <typename>
struct MemberOf;
template <typename Owner_, typename T>
struct MemberOf<T Owner_::*> {
    using Owner = Owner_;
};

template <typename T>
struct Unwrapped {
    using Type = T;
};
template <typename T>
struct Unwrapped<std::optional<T>> {
    using Type = T;
};

// The field a chain of member pointers reaches from the arguments (`&Args::nvdata,
// &NvdataSpec::size`). A std::optional field records that its option was given.
template <auto First, auto... Rest>
struct Field {
    using Owner = typename MemberOf<decltype(First)>::Owner;
    static auto& In(Owner& args) {
        if constexpr (sizeof...(Rest) == 0) {
            return args.*First;
        } else {
            return Field<Rest...>::In(args.*First);
        }
    }
    using Value =
        typename Unwrapped<std::remove_reference_t<decltype(In(std::declval<Owner&>()))>>::Type;
};

// The widest value a number field takes by default: all bits of its type, as `~T{0}` gives them
// (narrow types promote, so they accept any 64-bit value and keep its low bits).
template <typename T>
constexpr uint64_t kAllBits = static_cast<uint64_t>(~T{0});

// A number, decimal or hexadecimal with 0x, from 0 to `Limit`.
template <uint64_t Limit, auto... Path>
std::string SetNumberUpTo(typename Field<Path...>::Owner& args, std::string_view text) {
    uint64_t value = 0;
    if (!ParseNumber(text, Limit, &value))
        return "\"" + std::string(text) + "\" is not a number from 0 to " + std::to_string(Limit) +
               " (decimal, or hexadecimal with 0x)";
    Field<Path...>::In(args) = static_cast<typename Field<Path...>::Value>(value);
    return {};
}

template <auto... Path>
std::string SetNumber(typename Field<Path...>::Owner& args, std::string_view text) {
    return SetNumberUpTo<kAllBits<typename Field<Path...>::Value>, Path...>(args, text);
}

template <auto... Path>
std::string SetFlag(typename Field<Path...>::Owner& args, std::string_view) {
    Field<Path...>::In(args) = true;
    return {};
}

template <auto... Path>
std::string SetText(typename Field<Path...>::Owner& args, std::string_view text) {
    Field<Path...>::In(args) = text;
    return {};
}

// A version A.B.C.D as one word.
template <auto... Path>
std::string SetVersion(typename Field<Path...>::Owner& args, std::string_view text) {
    uint32_t word = 0;
    if (!imgb::ParseVersionWord(text, &word))
        return "\"" + std::string(text) + "\" is not a version like 1.32.0.0";
    Field<Path...>::In(args) = word;
    return {};
}

// ---- the walker ---------------------------------------------------------------------------------

template <typename Args>
void PrintOptions(FILE* to, std::span<const Option<Args>> options) {
    for (const Option<Args>& option : options) {
        std::string left = std::string("  --") + option.name;
        if (option.argument) left += std::string(" ") + option.argument;
        std::fprintf(to, "%-30s %s\n", left.c_str(), option.help);
    }
}

// Walks argv against the table into `args`; answers 0 when every argument was taken. Without
// `positional` a bare argument is an error.
template <typename Args>
int ParseOptions(const char* subcommand, int argc, char** argv,
                 std::span<const Option<Args>> options, Args& args,
                 std::vector<std::string>* positional = nullptr) {
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("Options of tessel-image %s:\n", subcommand);
            PrintOptions(stdout, options);
            std::exit(0);
        }
        if (arg.substr(0, 2) != "--") {
            if (!positional)
                return UsageError(subcommand, "unexpected argument \"" + std::string(arg) + "\"");
            positional->emplace_back(arg);
            continue;
        }
        std::string_view name = arg.substr(2);
        std::string_view value;
        bool inlineValue = false;
        if (size_t equals = name.find('='); equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            inlineValue = true;
        }
        const Option<Args>* found = nullptr;
        for (const Option<Args>& option : options)
            if (name == option.name) found = &option;
        if (!found) return UsageError(subcommand, "unknown option --" + std::string(name));
        if (found->argument && !inlineValue) {
            if (i + 1 >= argc)
                return UsageError(subcommand,
                                  "--" + std::string(name) + " needs " + found->argument);
            value = argv[++i];
        } else if (!found->argument && inlineValue) {
            return UsageError(subcommand, "--" + std::string(name) + " takes no value");
        }
        if (std::string error = found->set(args, value); !error.empty())
            return UsageError(subcommand, "--" + std::string(name) + ": " + error);
    }
    return 0;
}

}  // namespace imgb_cli
