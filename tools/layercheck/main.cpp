// layercheck: the include rules of the source tree.
//
//   layercheck SRC_FOLDER
//
// Reads every #include of the C and C++ files below the folder and reports each one that breaks a
// rule, as "path:line: rule", one a line, paths relative to the folder's parent ("src/...").
//   - Dependencies point down the layers: platform < foundation < ride < course, with scene beside
//     ride (above foundation, below course; scene and ride do not include each other) and app on
//     top. A file may include its own layer and the layers below it.
//   - SDL, OpenGL (GL/..., GLU) and Dear ImGui headers are included inside platform/ only.
//   - Every top folder of the tree is a layer the check knows.
// Exit status: 0 when nothing breaks a rule, 1 when something does, 2 when the folder cannot be
// read or the arguments are wrong.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kClean = 0;
constexpr int kBroken = 1;
constexpr int kUsage = 2;

constexpr const char* kOrder = "platform < foundation < ride < course, scene beside ride, app on top";

// A layer's height; two layers of one height (ride and scene) stand beside each other.
const std::map<std::string, int, std::less<>>& layers()
{
    static const std::map<std::string, int, std::less<>> table = {
        {"platform", 0}, {"foundation", 1}, {"ride", 2}, {"scene", 2}, {"course", 3}, {"app", 4},
    };
    return table;
}

std::optional<int> heightOf(std::string_view layer)
{
    auto it = layers().find(layer);
    return it == layers().end() ? std::nullopt : std::optional<int>(it->second);
}

std::string_view firstComponent(std::string_view path)
{
    return path.substr(0, path.find('/'));
}

std::string_view baseName(std::string_view path)
{
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool isSourceFile(const fs::path& path)
{
    static const std::vector<std::string> extensions = {".h", ".hpp", ".hh", ".inl", ".c", ".cc", ".cpp", ".cxx"};
    return std::find(extensions.begin(), extensions.end(), path.extension().string()) != extensions.end();
}

// The window-system and graphics libraries that only platform/ may see: a name for the message,
// or nothing.
std::optional<std::string> libraryOnlyInPlatform(std::string_view header)
{
    std::string_view top = firstComponent(header);
    std::string_view base = baseName(header);
    if (top == "SDL2" || (startsWith(base, "SDL") && base.ends_with(".h"))) return "SDL";
    if (header.find('/') != std::string_view::npos && top == "GL") return "OpenGL";
    if (top == "imgui" || startsWith(base, "imgui")) return "ImGui";
    return std::nullopt;
}

struct Include {
    int line = 0;
    std::string header;
    bool quoted = false;
};

// The #include lines of a file, outside block comments.
std::vector<Include> includesOf(std::istream& in)
{
    std::vector<Include> out;
    std::string text;
    bool inComment = false;
    for (int number = 1; std::getline(in, text); ++number) {
        // Drop block comments, keeping what stands outside them.
        std::string code;
        for (size_t i = 0; i < text.size(); ++i) {
            if (inComment) {
                if (text.compare(i, 2, "*/") == 0) {
                    inComment = false;
                    ++i;
                }
            } else if (text.compare(i, 2, "/*") == 0) {
                inComment = true;
                ++i;
            } else if (text.compare(i, 2, "//") == 0) {
                break;
            } else {
                code += text[i];
            }
        }
        std::string_view line = code;
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string_view::npos || line[at] != '#') continue;
        line.remove_prefix(at + 1);
        at = line.find_first_not_of(" \t");
        if (at == std::string_view::npos || line.substr(at, 7) != "include") continue;
        line.remove_prefix(at + 7);
        at = line.find_first_not_of(" \t");
        if (at == std::string_view::npos || (line[at] != '"' && line[at] != '<')) continue; // a macro
        char close = line[at] == '"' ? '"' : '>';
        size_t end = line.find(close, at + 1);
        if (end == std::string_view::npos) continue;
        out.push_back({number, std::string(line.substr(at + 1, end - at - 1)), close == '"'});
    }
    return out;
}

class Checker {
public:
    explicit Checker(fs::path root) : m_root(std::move(root)), m_name(m_root.filename().string())
    {
        std::error_code error;
        m_canonicalRoot = fs::weakly_canonical(m_root, error);
        if (error) m_canonicalRoot = m_root;
    }

    // False when the folder cannot be read.
    bool run()
    {
        std::error_code error;
        if (!fs::is_directory(m_root, error)) return false;
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(m_root, error), end; !error && it != end; it.increment(error)) {
            if (it->is_regular_file(error) && isSourceFile(it->path())) files.push_back(it->path());
        }
        if (error) return false;
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            if (!checkFile(file)) return false;
        }
        return true;
    }

    const std::vector<std::string>& problems() const { return m_problems; }

private:
    bool checkFile(const fs::path& file)
    {
        std::ifstream in(file);
        if (!in) return false;
        std::string relative = fs::relative(file, m_root).generic_string();
        std::string_view layer = firstComponent(relative);
        std::optional<int> height = heightOf(layer);
        if (relative.find('/') == std::string::npos) {
            // Files at the top of the tree belong to no layer.
            report(relative, 1, "a source file outside every layer folder");
            return true;
        }
        if (!height) {
            report(relative, 1, "folder \"" + std::string(layer) + "\" is not a layer (" + kOrder + ")");
            return true;
        }
        for (const Include& include : includesOf(in)) {
            std::string target = projectHeader(file, include);
            if (target.empty()) {
                if (layer != "platform") {
                    if (std::optional<std::string> library = libraryOnlyInPlatform(include.header)) {
                        report(relative, include.line,
                               "includes " + bracketed(include) + ": " + *library + " headers belong in " + m_name +
                                   "/platform/ only");
                    }
                }
                continue;
            }
            std::string_view targetLayer = firstComponent(target);
            std::optional<int> targetHeight = heightOf(targetLayer);
            if (!targetHeight || targetLayer == layer) continue;
            if (*targetHeight >= *height) {
                std::string why = *targetHeight == *height ? " (they stand beside each other)" : " (an upper layer)";
                report(relative, include.line,
                       "includes " + bracketed(include) + ": " + std::string(layer) + " may not include " +
                           std::string(targetLayer) + why);
            }
        }
        return true;
    }

    // The included file's path in the tree ("ride/bike.h"), or empty for a header from elsewhere.
    // A quoted name is looked up beside the including file first, as the compiler does.
    std::string projectHeader(const fs::path& file, const Include& include) const
    {
        std::error_code error;
        if (include.quoted) {
            fs::path beside = file.parent_path() / include.header;
            if (fs::is_regular_file(beside, error)) {
                std::string relative =
                    fs::relative(fs::weakly_canonical(beside, error), m_canonicalRoot, error).generic_string();
                if (!error && !startsWith(relative, "..")) return relative;
            }
        }
        std::string_view top = firstComponent(include.header);
        if (include.header.find('/') != std::string::npos && heightOf(top)) return include.header;
        return {};
    }

    static std::string bracketed(const Include& include)
    {
        return include.quoted ? "\"" + include.header + "\"" : "<" + include.header + ">";
    }

    void report(const std::string& relative, int line, const std::string& rule)
    {
        std::ostringstream text;
        text << m_name << '/' << relative << ':' << line << ": " << rule;
        m_problems.push_back(text.str());
    }

    fs::path m_root;
    fs::path m_canonicalRoot;
    std::string m_name;
    std::vector<std::string> m_problems;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: layercheck SRC_FOLDER\n", stderr);
        return kUsage;
    }
    fs::path root = fs::path(argv[1]).lexically_normal();
    if (root.filename().empty()) root = root.parent_path(); // "src/" names the folder "src"
    Checker checker(root);
    if (!checker.run()) {
        std::fprintf(stderr, "layercheck: cannot read %s\n", argv[1]);
        return kUsage;
    }
    for (const std::string& problem : checker.problems()) std::printf("%s\n", problem.c_str());
    if (!checker.problems().empty()) {
        std::printf("layercheck: %zu include(s) break the layer rules (%s; SDL, GL and ImGui inside platform/ only)\n",
                    checker.problems().size(), kOrder);
        return kBroken;
    }
    return kClean;
}
