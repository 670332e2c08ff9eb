/*
 * Turns the listener's events and coincidences into numbered JSON rows and joins them to the check
 * files that appear on disk. The callbacks only fill intake_ under its own lock; Update moves
 * those rows into rows_ under mutex_, looks for files and wakes the readers. A reader sleeps in
 * WaitForChange and then takes the changed rows from ChangedSince, using version_ as its bookmark.
 * Without calls to Update nothing new reaches the readers.
 */
#include "host/integrations/web/web_records.h"

#include "host/integrations/web/catalogue_files.h"

namespace sonotrace::host::integrations {
namespace {

// The program compares a block of 256 samples a turn: an event's start and end and its
// coincidence's position can lie a block apart.
constexpr int64_t kBlockSamples = 256;
// What one Update takes at most; the rest waits for the next (a burst never stalls readers).
constexpr std::size_t kMaxIntake = 4096;

}  // namespace

// Files already present count as known, so a coincidence of this run is not given a check file
// from an earlier one.
WebRecords::WebRecords(std::filesystem::path directory) : directory_(std::move(directory)) {
  for (const int pattern : PatternsWithCheckFolders(directory_)) {
    for (const CatalogueFile& file : ListCheckFiles(directory_, pattern)) {
      known_checks_[static_cast<std::size_t>(pattern)].insert(file.name);
    }
  }
}

void WebRecords::OnEvent(const ListenerEvent& event) {
  Row row;
  row.event = true;
  row.pattern = event.event.pattern;
  row.slot = event.event.slot;
  row.first_samples = event.event.start_samples;
  row.last_samples = event.event.end_samples;
  // The JSON is built before the lock is taken, which keeps the lock short.
  row.json = ToJson(event);
  const std::lock_guard lock(intake_mutex_);
  if (intake_.size() < kMaxIntake) intake_.push_back(std::move(row));
}

void WebRecords::OnCoincidence(const ListenerCoincidence& coincidence) {
  Row row;
  row.pattern = coincidence.pattern;
  row.slot = coincidence.slot;
  // A coincidence is a single position, so both ends are the same.
  row.first_samples = coincidence.position_samples;
  row.last_samples = coincidence.position_samples;
  row.json = ToJson(coincidence);
  const std::lock_guard lock(intake_mutex_);
  if (intake_.size() < kMaxIntake) intake_.push_back(std::move(row));
}

// Has to follow each change a reader should see, with mutex_ held: the new version is what makes
// ChangedSince return the row again.
void WebRecords::Touch(Row& row) {
  row.version = ++version_;
  row.json["id"] = row.id;
  if (row.check_file.empty()) {
    row.json["check_file"] = nullptr;
  } else {
    row.json["check_file"] = {{"pattern", row.pattern}, {"name", row.check_file}};
  }
}

void WebRecords::Add(Row row, std::chrono::steady_clock::time_point now) {
  row.id = next_id_++;
  row.taken = now;
  Touch(row);
  rows_.push_back(std::move(row));
  while (rows_.size() > kMaxRows) rows_.pop_front();
}

void WebRecords::Update(std::chrono::steady_clock::time_point now) {
  std::vector<Row> taken;
  {
    const std::lock_guard lock(intake_mutex_);
    // The swap frees the listener's lock at once, so its callbacks do not wait while folders are
    // read below.
    taken.swap(intake_);
  }
  {
    const std::lock_guard lock(mutex_);
    const uint64_t before = version_;
    for (Row& row : taken) Add(std::move(row), now);
    FindCheckFiles(now);
    if (version_ == before) return;
  }
  // Notified after mutex_ is released, so that woken readers need not wait for it.
  changed_.notify_all();
}

void WebRecords::FindCheckFiles(std::chrono::steady_clock::time_point now) {
  // Coincidences first, oldest first: each new check file of a pattern belongs to the oldest
  // coincidence of that pattern still waiting for one.
  std::set<int> listed;
  for (Row& row : rows_) {
    if (row.event || !row.awaiting) continue;
    // Each pattern's folder is listed once per pass, however many of its coincidences are waiting.
    if (listed.insert(row.pattern).second) {
      std::set<std::string>& known = known_checks_[static_cast<std::size_t>(row.pattern)];
      std::deque<std::string> fresh;
      for (const CatalogueFile& file : ListCheckFiles(directory_, row.pattern)) {
        if (!known.contains(file.name)) fresh.push_back(file.name);
      }
      // With two coincidences of one pattern waiting and one new file, the older gets it and the
      // other goes on waiting.
      for (Row& waiting : rows_) {
        if (fresh.empty()) break;
        if (waiting.event || !waiting.awaiting || waiting.pattern != row.pattern) continue;
        waiting.check_file = fresh.front();
        waiting.awaiting = false;
        // Only a file that was handed out becomes known; one left over can still go to a later
        // coincidence.
        known.insert(fresh.front());
        fresh.pop_front();
        Touch(waiting);
      }
    }
    // Tested after the search, so a row gets a last look before it gives up. No Touch is needed,
    // as its JSON stays the same.
    if (row.awaiting && now - row.taken >= kCheckFileWait) row.awaiting = false;
  }
  // An event plays the check file of its first coincidence.
  for (Row& event : rows_) {
    if (!event.event || !event.awaiting) continue;
    bool pending = false;
    for (const Row& row : rows_) {
      if (row.event || row.pattern != event.pattern || row.slot != event.slot) continue;
      // For an event from 1000 to 2000, coincidences from 744 to 2256 belong to it.
      if (row.first_samples < event.first_samples - kBlockSamples ||
          row.first_samples > event.last_samples + kBlockSamples) {
        continue;
      }
      if (!row.check_file.empty()) {
        event.check_file = row.check_file;
        event.awaiting = false;
        Touch(event);
        break;
      }
      // While a matching coincidence may still get a file, the event does not give up, even past
      // its own wait.
      pending = pending || row.awaiting;
    }
    if (event.awaiting && !pending && now - event.taken >= kCheckFileWait) event.awaiting = false;
  }
}

std::vector<nlohmann::ordered_json> WebRecords::ChangedSince(uint64_t& version) const {
  std::vector<nlohmann::ordered_json> changed;
  const std::lock_guard lock(mutex_);
  for (const Row& row : rows_) {
    if (row.version > version) changed.push_back(row.json);
  }
  // Oldest change first, so that a reader applying them in order ends with the newest.
  std::sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) {
    return a["id"].template get<uint64_t>() < b["id"].template get<uint64_t>();
  });
  // Set under the same lock as the copy, so no change falls between this call and the next.
  version = version_;
  return changed;
}

void WebRecords::WaitForChange(uint64_t version,
                               std::chrono::steady_clock::time_point until) const {
  std::unique_lock lock(mutex_);
  // The condition is tested before sleeping, so a change made before the call returns at once. The
  // caller is not told whether a change, Close or the time limit ended the wait.
  changed_.wait_until(lock, until, [&] { return closed_ || version_ != version; });
}

void WebRecords::Close() {
  {
    // Set under the lock, so a reader cannot miss it between testing closed_ and going to sleep.
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool WebRecords::closed() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace sonotrace::host::integrations
