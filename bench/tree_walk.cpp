// SPDX-License-Identifier: Apache-2.0
// The walk over a folder to be encrypted into a vault: a tree of FOLDERS
// folders of FILES empty files each (default 100 x 100) is made in a
// temporary folder and walked ROUNDS times; the best and the median time.
//
//     tree_walk [FOLDERS [FILES [ROUNDS]]]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/init.h>

#include "core/vault/FolderTree.h"

int main(int argc, char** argv)
{
    wxInitializer init;
    const int folders = argc > 1 ? std::atoi(argv[1]) : 100;
    const int files = argc > 2 ? std::atoi(argv[2]) : 100;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 20;
    char base[] = "/tmp/tree-walk-XXXXXX";
    if (!::mkdtemp(base))
        return 1;
    const std::string root = std::string(base) + "/Photos";
    ::mkdir(root.c_str(), 0755);
    for (int d = 0; d < folders; ++d) {
        const std::string folder = root + "/folder" + std::to_string(d);
        ::mkdir(folder.c_str(), 0755);
        for (int f = 0; f < files; ++f) {
            const std::string file = folder + "/file" + std::to_string(f) + ".jpg";
            ::close(::open(file.c_str(), O_WRONLY | O_CREAT, 0644));
        }
    }
    std::vector<double> ms;
    size_t found = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const fx::FolderTree tree = fx::WalkFolder(wxString::FromUTF8(root), {wxString::FromUTF8(base) + "/Vault", {}});
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        found = tree.files.size();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%d folders x %d files (%zu found): best %.2f ms, median %.2f ms over %d walks\n", folders, files,
                found, ms.front(), ms[ms.size() / 2], rounds);
    const std::string clean = "rm -rf '" + std::string(base) + "'";
    return std::system(clean.c_str()) == 0 && found == static_cast<size_t>(folders) * files ? 0 : 1;
}
