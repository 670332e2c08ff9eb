// The events and coincidences of this run as the web view lists them. The program's thread
// hands each record over and returns at once; the web view's worker then numbers them, finds
// the check file each coincidence saved (a new name in that pattern's check folder) and lets
// the server threads read the list and wait for its changes. A row that gains its check
// file later is handed on again with the same id.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "host/integrations/listener_feed.h"

namespace sonotrace::host::integrations {

class WebRecords final : public ListenerSink {
 public:
  // The list keeps the newest rows of a long run; a page shows these.
  static constexpr std::size_t kMaxRows = 1000;
  // How long a coincidence waits for its check file to appear before it is listed as
  // having none (check files off, or no free name).
  static constexpr std::chrono::milliseconds kCheckFileWait{3000};

  // `directory`: the program's directory, whose check files from before this run are not
  // this run's.
  explicit WebRecords(std::filesystem::path directory);

  // On the program's thread.
  void OnEvent(const ListenerEvent& event) override;
  void OnCoincidence(const ListenerCoincidence& coincidence) override;

  // On the worker: takes what the program handed over and looks for new check files.
  void Update(std::chrono::steady_clock::time_point now);

  // For the server threads. Each row is the feed's JSON record with "id" and "check_file"
  // ({"pattern", "name"} or null).
  // The rows changed after `version` (oldest first), and the version now in `version`.
  std::vector<nlohmann::ordered_json> ChangedSince(uint64_t& version) const;
  // Waits until the list changes after `version`, `until` passes or Close().
  void WaitForChange(uint64_t version, std::chrono::steady_clock::time_point until) const;
  // Wakes every waiter for good (the web view stops).
  void Close();
  bool closed() const;

 private:
  struct Row {
    uint64_t id = 0;
    uint64_t version = 0;
    bool event = false;
    int pattern = 0;
    int slot = 0;
    int64_t first_samples = 0;  // a coincidence's position, an event's start
    int64_t last_samples = 0;   // a coincidence's position, an event's end
    std::string check_file;     // empty: none (yet)
    bool awaiting = true;       // its check file may still appear
    std::chrono::steady_clock::time_point taken;
    nlohmann::ordered_json json;
  };

  void Add(Row row, std::chrono::steady_clock::time_point now);
  void FindCheckFiles(std::chrono::steady_clock::time_point now);
  void Touch(Row& row);

  const std::filesystem::path directory_;
  // From the program's thread to the worker.
  std::mutex intake_mutex_;
  std::vector<Row> intake_;
  // The worker's: the check files each pattern already had or was given.
  std::vector<std::set<std::string>> known_checks_ = std::vector<std::set<std::string>>(256);
  uint64_t next_id_ = 1;
  // What the server threads read.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Row> rows_;
  uint64_t version_ = 0;
  bool closed_ = false;
};

}  // namespace sonotrace::host::integrations
