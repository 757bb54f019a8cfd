#include "linux/places/Yaml.h"

#include "linux/places/Files.h"

#include <yaml-cpp/depthguard.h>

std::optional<YAML::Node> LoadYaml(const std::string& file, Sink& sink) {
    std::string text;
    if (!ReadFile(file, inputfile::limit::Yaml, text, sink)) return std::nullopt;
    try {
        return YAML::Load(text);
    } catch (const YAML::DeepRecursion&) {
        // yaml-cpp stops at its own depth, some 500 levels, and calls it "bad file".
        Unreadable(file, "nested too deep", sink);
    } catch (const YAML::Exception& e) {
        Unreadable(file, e.what(), sink);
    }
    return std::nullopt;
}

std::string YamlText(const YAML::Node& node, const char* section, const char* key) {
    // A key that is not there gives a node that is not valid: asked anything, it throws.
    try {
        if (!node.IsMap()) return "";
        const YAML::Node inner = node[section];
        const YAML::Node value =
            *key ? (inner.IsDefined() && inner.IsMap() ? inner[key] : YAML::Node()) : inner;
        return value.IsDefined() && value.IsScalar() ? value.Scalar() : "";
    } catch (const YAML::Exception&) {
        return "";
    }
}
