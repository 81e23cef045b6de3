/*
 * Turns a line-based text description of an object model into a property list, and a folder of
 * such texts into a compiled model folder. parseModelSource() splits each line with words(), opens
 * a dictionary at an entity line and hangs the attribute and relationship lines that follow on it,
 * then has NSManagedObjectModel check the whole. compileModelSource() parses all .model files
 * before it touches the output folder, so a mistake in a source leaves the earlier output in
 * place. A failure comes back as an empty optional or false, with its reason in why unless that is
 * null.
 */
#include "coredata/ModelSource.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "coredata/NSManagedObjectModel.h"
#include "foundation/PropertyList.h"

namespace coredata {

using foundation::PlistValue;

namespace {

// Splits a line into words; a "quoted" word keeps its blanks (\" and \\ escape).
std::optional<std::vector<std::string>> words(std::string_view line, bool* quotedLast) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        // A # opens a comment only where a word would begin; inside a word, as in a#b, it is
        // ordinary text.
        if (line[i] == '#') break;
        if (line[i] == '"') {
            std::string w;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '\\' && i < line.size()) {
                    // The character after a backslash is taken as it stands, whichever it is, so
                    // \n gives the letter n and not a line break.
                    w += line[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    w += c;
                }
            }
            if (!closed) return std::nullopt;
            // The mark lets defaultValue() tell the text "YES" from the boolean YES. It also keeps
            // the word for an empty quoted text from being empty, so reading its first character
            // is valid.
            out.push_back("\"" + w);  // marked as quoted
            continue;
        }
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        out.emplace_back(line.substr(i, j - i));
        i = j;
    }
    if (quotedLast) *quotedLast = !out.empty() && out.back()[0] == '"';
    return out;
}

// Converts a default by the attribute's declared type, and gives nothing when the two do not fit
// or the type takes no default. word must not be empty; words() produces no empty ones.
std::optional<PlistValue> defaultValue(const std::string& word, const std::string& type) {
    if (word[0] == '"') {
        if (type != "string") return std::nullopt;
        return PlistValue(word.substr(1));
    }
    if (type == "boolean") {
        if (word == "YES") return PlistValue(true);
        if (word == "NO") return PlistValue(false);
        return std::nullopt;
    }
    // Tested as a prefix, so types such as integer16 and integer64 share this branch.
    if (type.rfind("integer", 0) == 0) {
        try {
            std::size_t used = 0;
            long long v = std::stoll(word, &used);
            // std::stoll stops at the first character it cannot use: "12x" gives 12 with used at 2
            // of 3, and is refused here. Text without digits or beyond long long throws, which the
            // catch turns into the same refusal.
            if (used != word.size()) return std::nullopt;
            return PlistValue(v);
        } catch (...) {
            return std::nullopt;
        }
    }
    if (type == "double" || type == "float") {
        try {
            std::size_t used = 0;
            double v = std::stod(word, &used);
            if (used != word.size()) return std::nullopt;
            return PlistValue(v);
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<PlistValue> parseModelSource(std::string_view text, const std::string& versionName, std::string* why) {
    PlistValue::Array entities;
    std::istringstream in{std::string(text)};
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& reason) -> std::optional<PlistValue> {
        if (why) *why = "line " + std::to_string(number) + ": " + reason;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++number;
        auto w = words(line, nullptr);
        if (!w) return fail("a quoted text is not closed");
        if (w->empty()) continue;
        const auto& kw = (*w)[0];
        if (kw == "entity") {
            if (w->size() < 2) return fail("entity without a name");
            PlistValue::Dictionary e{{"name", (*w)[1]}, {"attributes", PlistValue::Array{}},
                                     {"relationships", PlistValue::Array{}}};
            for (std::size_t i = 2; i < w->size(); ++i) {
                const auto& t = (*w)[i];
                // An option that takes a value uses up the following word through ++i. When it is
                // the last word of its line it falls through to the unknown word failure.
                if (t == "abstract") e["abstract"] = true;
                else if ((t == "parent" || t == "class") && i + 1 < w->size()) e[t] = (*w)[++i];
                else return fail("unknown word " + t);
            }
            entities.emplace_back(std::move(e));
            continue;
        }
        if (entities.empty()) return fail(kw + " outside an entity");
        // Properties go to the entity opened last, so the order of the lines alone carries the
        // nesting.
        auto& entity = *entities.back().asDictionary();
        if (kw == "attribute") {
            if (w->size() < 3) return fail("attribute needs a name and a type");
            const std::string& type = (*w)[2];
            PlistValue::Dictionary a{{"name", (*w)[1]}, {"type", type}};
            for (std::size_t i = 3; i < w->size(); ++i) {
                const auto& t = (*w)[i];
                // With neither optional nor required the key is left out, and the default is up to
                // whoever reads the property list. If both appear, the later word wins.
                if (t == "optional") a["optional"] = true;
                else if (t == "required") a["optional"] = false;
                else if (t == "default" && i + 1 < w->size()) {
                    auto v = defaultValue((*w)[++i], type);
                    if (!v) return fail("default " + (*w)[i] + " does not fit the type " + type);
                    a["default"] = *v;
                } else if (t == "indexed" && i + 1 < w->size()) a["indexedBy"] = (*w)[++i];
                else return fail("unknown word " + t);
            }
            entity["attributes"].asArray()->emplace_back(std::move(a));
        } else if (kw == "relationship") {
            if (w->size() < 4 || ((*w)[2] != "to-one" && (*w)[2] != "to-many"))
                return fail("relationship needs a name, to-one or to-many, and a destination");
            PlistValue::Dictionary r{{"name", (*w)[1]}, {"toMany", (*w)[2] == "to-many"}, {"destination", (*w)[3]}};
            for (std::size_t i = 4; i < w->size(); ++i) {
                const auto& t = (*w)[i];
                if (t == "optional") r["optional"] = true;
                else if (t == "required") r["optional"] = false;
                else if (t == "inverse" && i + 1 < w->size()) r["inverse"] = (*w)[++i];
                else if (t == "delete" && i + 1 < w->size()) r["deleteRule"] = (*w)[++i];
                else return fail("unknown word " + t);
            }
            entity["relationships"].asArray()->emplace_back(std::move(r));
        } else {
            return fail("unknown word " + kw);
        }
    }
    PlistValue plist(PlistValue::Dictionary{{"name", versionName}, {"entities", std::move(entities)}});
    std::string reason;
    // The model is built only to check the list and is then dropped. Its reasons have no line
    // number, because rules such as those between entities can be tested only once all lines are
    // read.
    if (!NSManagedObjectModel::modelWithPropertyList(plist, &reason)) {
        if (why) *why = reason;
        return std::nullopt;
    }
    return plist;
}

bool compileModelSource(const std::filesystem::path& sourceFolder, const std::filesystem::path& momdFolder,
                        std::string* why) {
    namespace fs = std::filesystem;
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    auto read = [](const fs::path& p) -> std::optional<std::string> {
        std::ifstream f(p, std::ios::binary);
        if (!f) return std::nullopt;
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    };
    auto current = read(sourceFolder / "current-version");
    if (!current) return fail("no current-version file in " + sourceFolder.string());
    // A text editor's closing line break would otherwise make the name differ from every file stem
    // it is compared with below.
    while (!current->empty() && (current->back() == '\n' || current->back() == '\r' || current->back() == ' '))
        current->pop_back();
    std::vector<std::pair<std::string, PlistValue>> versions;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sourceFolder, ec)) {
        if (entry.path().extension() != ".model") continue;
        auto text = read(entry.path());
        if (!text) return fail("cannot read " + entry.path().string());
        // The file name without .model becomes the version name, and later the name of the .mom
        // file as well.
        std::string name = entry.path().stem().string(), reason;
        auto plist = parseModelSource(*text, name, &reason);
        if (!plist) return fail(entry.path().filename().string() + ": " + reason);
        versions.emplace_back(name, std::move(*plist));
    }
    if (ec) return fail("cannot list " + sourceFolder.string());
    // Directories are listed in no fixed order; sorting makes the version list the same on each
    // run. The comparison is by characters, so "10" comes before "9".
    std::sort(versions.begin(), versions.end(), [](auto& a, auto& b) { return a.first < b.first; });
    bool found = false;
    PlistValue::Array names;
    for (auto& v : versions) {
        found = found || v.first == *current;
        names.emplace_back(v.first);
    }
    if (!found) return fail("the current version " + *current + " has no .model file");
    // Clearing the folder drops .mom files of versions that no longer have a source. The sources
    // have all been read and checked by now.
    fs::remove_all(momdFolder, ec);
    fs::create_directories(momdFolder, ec);
    if (ec) return fail("cannot create " + momdFolder.string());
    for (auto& v : versions)
        if (!foundation::writePropertyListAtHostPath(v.second, momdFolder / (v.first + ".mom")))
            return fail("cannot write " + v.first + ".mom");
    // Written last, so this point is reached only after the .mom file of each listed version has
    // been written.
    PlistValue info(PlistValue::Dictionary{{"NSManagedObjectModel_CurrentVersionName", *current},
                                           {"NSManagedObjectModel_Versions", std::move(names)}});
    if (!foundation::writePropertyListAtHostPath(info, momdFolder / "VersionInfo.plist"))
        return fail("cannot write VersionInfo.plist");
    return true;
}

}  // namespace coredata
