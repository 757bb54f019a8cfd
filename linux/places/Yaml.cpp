#include "linux/places/Yaml.h"

#include "linux/places/Files.h"

std::optional<YAML::Node> LoadYaml(const std::string& file, Sink& sink) {
    std::string text;
    if (!ReadFile(file, text, sink)) return std::nullopt;
    try {
        return YAML::Load(text);
    } catch (const YAML::Exception& e) {
        sink.Warn("cannot read " + file + ": " + e.what() + ", skipped");
        return std::nullopt;
    }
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
