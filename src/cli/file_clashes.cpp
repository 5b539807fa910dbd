#include "cli/file_clashes.h"

#include <filesystem>
#include <vector>

#include "results/result_tables.h"
#include "util/file_identity.h"

namespace ostrel {

std::optional<std::string> findOutputClash(const BatchOptions& options) {
  std::vector<FileRole> inputs;
  // Data from standard input have no file that an output could replace.
  if (options.dataPath != "-") inputs.push_back(fileRole("DATA", "the data file", options.dataPath));
  // A PLINK set is read from its .bim and .fam beside the .bed as well.
  if (std::filesystem::path(options.dataPath).extension() == ".bed") {
    for (const char* extension : {".bim", ".fam"}) {
      const std::string path = std::filesystem::path(options.dataPath).replace_extension(extension).string();
      inputs.push_back(fileRole("DATA", "the " + std::string(extension + 1) + " file of the data", path));
    }
  }
  if (!options.popmap.empty() && options.popmap != "fam") {
    inputs.push_back(fileRole("--popmap '" + options.popmap + "'", "the population map", options.popmap));
  }
  if (options.populationOrderPath) {
    inputs.push_back(fileRole("--population-order '" + *options.populationOrderPath + "'", "the population order file",
                              *options.populationOrderPath));
  }
  // A merge must not write over a part it reads.
  for (const std::string& part : options.mergeParts) {
    inputs.push_back(fileRole("--merge '" + part + "'", "the partial file '" + part + "' of --merge", part));
  }

  // A shard writes its part and nothing else.
  if (options.partialPath) {
    const std::string subject = "--partial: '" + *options.partialPath + "'";
    if (std::optional<std::string> clash =
            findFileClash(inputs, {fileRole(subject, "the partial file", *options.partialPath)})) {
      return *clash + "; give another name for the part";
    }
  }

  std::vector<FileRole> outputs;
  if (options.reportPath) {
    outputs.push_back(
        fileRole("--output '" + *options.reportPath + "'", "the report file of --output", *options.reportPath));
  }
  if (options.tablesDir) {
    for (const char* name : kTablesFolderFiles) {
      const std::string path = (std::filesystem::path(*options.tablesDir) / name).string();
      outputs.push_back(fileRole("--tables '" + *options.tablesDir + "' (its file '" + path + "')",
                                 "the file " + std::string(name) + " of --tables", path));
    }
  }
  if (options.htmlPath) {
    outputs.push_back(fileRole("--html '" + *options.htmlPath + "'", "the page of --html", *options.htmlPath));
  }
  return findFileClash(inputs, outputs);
}

}  // namespace ostrel
