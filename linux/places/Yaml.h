#pragma once
// Launchers' YAML files (Lutris, Bottles), read with yaml-cpp.

#include "linux/places/Place.h"

#include <yaml-cpp/yaml.h>

#include <optional>
#include <string>

// The document in file, or nothing: a file that does not exist silently, one that cannot be
// read or parsed, larger than inputfile::limit::Yaml or nested deeper than yaml-cpp goes, with a
// warning. yaml-cpp's tree takes hundreds of bytes per byte of some input: hold one at a time.
std::optional<YAML::Node> LoadYaml(const std::string& file, Sink& sink);

// The scalar at node[section][key] (or node[section] when key is empty), or "" when it is not
// there or not a scalar.
std::string YamlText(const YAML::Node& node, const char* section, const char* key = "");
