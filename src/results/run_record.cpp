/*
 * Collects the run's settings, counts, times and output names into one JSON object in memory and
 * returns it as text, leaving the writing to the caller. ordered_json keeps insertion order, so
 * the order of the assignments is the order of the keys.
 */
#include "results/run_record.h"

#include <nlohmann/json.hpp>

namespace ostrel {

std::string runRecordText(const RunInfo& info, const std::vector<std::string>& tableFiles,
                          const std::optional<std::string>& htmlPage) {
  nlohmann::ordered_json record;
  record["program"] = "ostrel";
  record["version"] = info.programVersion;
  // Both branches are wrapped because the conditional operator needs one common type for null and
  // a string.
  record["data_file"] = info.dataFile == "-" ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(info.dataFile);
  record["data_source"] = info.dataFile == "-" ? "standard input" : "file";
  record["comment"] = info.comment;
  const RunAnswers& given = info.answers;
  nlohmann::ordered_json answers;
  // One less than the class count: 3 classes give 2 generations.
  answers["generations"] = given.generationClasses - 1;
  answers["generation_classes"] = given.generationClasses;
  answers["replications"] = given.replications;
  answers["alpha"] = given.level;
  answers["seed"] = given.seedGiven ? nlohmann::ordered_json(given.seed) : nlohmann::ordered_json(nullptr);
  answers["streams"] = given.streams == RandomStreams::kIndependent ? "independent" : "exact";
  answers["threads"] = info.threads;
  answers["method"] = info.simulated ? "simulation" : "analytic";
  answers["fdr"] = info.fdr;
  record["answers"] = answers;
  record["individuals"] = info.individuals;
  record["populations"] = info.populations;
  record["markers"] = info.markers;
  record["genotype_lines"] = info.genotypeLines;
  record["random_numbers"] = info.randomNumbers;
  record["start_time_utc"] = info.startTimeUtc;
  record["wall_time_seconds"] = info.wallTimeSeconds;
  record["files"] = tableFiles;
  record["html_page"] = htmlPage ? nlohmann::ordered_json(*htmlPage) : nlohmann::ordered_json(nullptr);
  // The replace handler matters: the default one makes dump throw on invalid UTF-8. The false
  // leaves valid non-ASCII characters unescaped.
  return record.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace ostrel
