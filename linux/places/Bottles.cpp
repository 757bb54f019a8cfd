// Bottles: each bottle is a folder in bottles/ (below its data folder, or the
// custom_bottles_path of its data.yml) with a bottle.yml naming its Name, Arch and Runner;
// a bottle made with a custom path keeps only that record there, with Path and
// Custom_Path: true. A Runner named sys-* is the system's Wine; any other is
// runners/<Runner>/bin/wine below Bottles' data folder. Bottles as a Flatpak keeps the same
// layout below ~/.var/app/com.usebottles.bottles/data/bottles.

#include "linux/places/Files.h"
#include "linux/places/Place.h"
#include "linux/places/Yaml.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

void FindIn(const std::string& data, const std::string& label, const Home& home, Sink& sink) {
    std::vector<std::string> folders = {data + "/bottles"};
    if (const auto settings = LoadYaml(data + "/data.yml", sink)) {
        const std::string custom = YamlText(*settings, "custom_bottles_path");
        if (!custom.empty()) folders.push_back(home.Expand(custom));
    }
    for (const std::string& folder : folders) {
        sink.Look(folder + "/*");
        for (const std::string& bottle : Entries(folder, sink, true)) {
            std::string prefix = bottle;
            std::string name = fs::path(bottle).filename().string();
            WineChoice wine;
            if (const auto record = LoadYaml(bottle + "/bottle.yml", sink);
                record && record->IsMap()) {
                if (YamlText(*record, "Name") != "") name = YamlText(*record, "Name");
                const std::string path = YamlText(*record, "Path");
                if (YamlText(*record, "Custom_Path") == "true" && !path.empty())
                    prefix = home.Expand(path);
                const std::string runner = YamlText(*record, "Runner");
                if (runner.rfind("sys-", 0) == 0) {
                    wine.kind = WineChoice::Kind::System;
                    wine.name = runner;
                } else if (!runner.empty()) {
                    wine.kind = WineChoice::Kind::Wine;
                    wine.name = runner;
                    wine.program = data + "/runners/" + runner + "/bin/wine";
                }
            }
            sink.Add(prefix, label + " bottle " + name, Sink::LaunchersRecord, wine);
        }
    }
}

void FindBottles(const Home& home, Sink& sink) {
    FindIn(home.DataHome() + "/bottles", "Bottles", home, sink);
    FindIn(home.dir + "/.var/app/com.usebottles.bottles/data/bottles", "Bottles (Flatpak)", home,
           sink);
}

const RegisterPlace place("Bottles", FindBottles);

} // namespace
