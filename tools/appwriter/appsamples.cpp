// Writes the sample applications into a folder, one data file each: fuzz seeds, and data to run by hand.
#include "appwriter/sample_applications.h"
#include "appwriter/whole_files.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: appsamples <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (const auto& sample : appwriter::SampleApplications()) {
        const std::string path = folder + "/" + sample.name + ".vtg";
        const std::string why =
            appwriter::WriteWholeFile(path, appwriter::ApplicationWriter(sample.app).Write());
        if (!why.empty()) {
            std::fprintf(stderr, "appsamples: cannot write %s (%s)\n", path.c_str(), why.c_str());
            return 1;
        }
    }
    return 0;
}
