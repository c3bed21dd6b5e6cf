#include "app/presets/HalvixPresetsController.h"

#include <algorithm>

#include "app/HalvixController.h"
#include "app/presets/PresetNames.h"
#include "app/presets/RaytraceAnimationEngine.h"
#include "engine/CameraHelpers.h"
#include "engine/DateHelpers.h"
#include "presets/PresetText.h"

bool isSelectionContiguous(const std::vector<size_t>& rows) {
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i] != rows[i - 1] + 1) return false;
  return true;
}

HalvixPresetsController::HalvixPresetsController(HalvixController& mainController, Services services)
    : mainController(mainController), services_(std::move(services)) {
  if (!services_.clock) services_.clock = engine::GetTime;
}

HalvixPresetsController::~HalvixPresetsController() {
  pathImport_.reset();
  _currentAnimation.reset();
  createPresetController_.reset();
  view_.reset();
}

void HalvixPresetsController::loadWindow(std::shared_ptr<HalvixRenderer> modelRenderer) {
  renderer = std::move(modelRenderer);
  animationEngine_ = std::make_unique<RaytraceAnimationEngine>(renderer);
  store_ = std::make_unique<PresetStore>(renderer->document());
  if (!view_ && services_.makeView) view_ = services_.makeView(*this);
  validateButtons();
}

engine::RaytraceImpl* HalvixPresetsController::engine() const { return renderer ? renderer->renderer() : nullptr; }

bool HalvixPresetsController::isHostConnected() const { return renderer && renderer->document().isConnected(); }

bool HalvixPresetsController::canEdit() {
  // A sheet is modal: nothing changes the list under it.
  if (createPresetController_ || !store_) return false;
  if (isHostConnected()) return true;
  // The document would drop the writes without a word; saying so beats pretending to save.
  services_.dialogs->runAlert({"The modelling program is not connected.",
                               "Presets are kept in the model; they cannot be changed until the model is opened "
                               "again.",
                               platform::AlertButtons::OK});
  return false;
}

// ---- window ----

void HalvixPresetsController::show() {
  if (!view_) return;
  view_->show();
  isVisible = true;
}

void HalvixPresetsController::close() {
  if (view_) view_->hide();
  isVisible = false;
}

void HalvixPresetsController::initializeScene() {
  loadPresets();
  selection_ = {};
  reloadTable();
}

// ---- table ----

std::string HalvixPresetsController::nameAt(size_t row) const {
  return row < m_presets.size() ? Utf8Of(m_presets[row]->name) : std::string();
}

PresetIcon HalvixPresetsController::iconAt(size_t row) const {
  if (row >= m_presets.size()) return PresetIcon::None;
  const Preset& preset = *m_presets[row];
  switch (preset.type) {
    case PresetType_View: return preset.isOwn ? PresetIcon::View : PresetIcon::ImportedView;
    case PresetType_CameraPath:
    case PresetType_KeyFrameAnimation:
    case PresetType_TourAnimation: return PresetIcon::KeyFrameAnimation;
    default: return PresetIcon::None;
  }
}

void HalvixPresetsController::setNameAt(size_t row, const std::string& name) {
  if (row >= m_presets.size() || name.empty()) return;
  if (!canEdit()) {
    reloadTable();  // the edited text goes back to the stored name
    return;
  }
  m_presets[row]->name = FromUtf8(name);
  savePresetAtIndex(static_cast<long>(row));
}

void HalvixPresetsController::tableViewSelectionDidChange(PresetSelection selection) {
  std::sort(selection.rows.begin(), selection.rows.end());
  std::erase_if(selection.rows, [this](size_t row) { return row >= m_presets.size(); });
  if (selection.selectedRow && *selection.selectedRow >= m_presets.size()) selection.selectedRow.reset();
  if (!selection.selectedRow && !selection.rows.empty()) selection.selectedRow = selection.rows.back();
  selection_ = std::move(selection);
  validateButtons();
}

void HalvixPresetsController::reloadTable() {
  std::erase_if(selection_.rows, [this](size_t row) { return row >= m_presets.size(); });
  if (selection_.selectedRow && *selection_.selectedRow >= m_presets.size()) selection_.selectedRow.reset();
  if (view_) {
    view_->reloadData();
    view_->selectRows(selection_.rows);
  }
  validateButtons();
}

void HalvixPresetsController::selectRows(std::vector<size_t> rows) {
  selection_.selectedRow = rows.empty() ? std::nullopt : std::optional<size_t>(rows.back());
  selection_.rows = std::move(rows);
  reloadTable();
}

// ---- rules ----

bool HalvixPresetsController::validate_addView() const { return !isRecordingPath; }

bool HalvixPresetsController::validate_addKeyframeAnimation() const { return selection_.rows.size() >= 2; }

bool HalvixPresetsController::validate_addTourAnimation() const { return selection_.rows.size() >= 2; }

bool HalvixPresetsController::validate_movePresetUp() const {
  const auto& rows = selection_.rows;
  return !rows.empty() && rows.front() != 0 && isSelectionContiguous(rows);
}

bool HalvixPresetsController::validate_movePresetDown() const {
  const auto& rows = selection_.rows;
  return !rows.empty() && rows.back() + 1 < m_presets.size() && isSelectionContiguous(rows);
}

bool HalvixPresetsController::validate_deletePreset() const {
  const auto& rows = selection_.rows;
  return !rows.empty() && std::all_of(rows.begin(), rows.end(), [this](size_t row) { return m_presets[row]->isOwn; });
}

bool HalvixPresetsController::valiate_generateMovie() const {
  return selection_.rows.size() == 1 && m_presets[selection_.rows[0]]->type != PresetType_View;
}

bool HalvixPresetsController::validate_explode() const {
  if (selection_.rows.size() != 1) return false;
  const int32_t type = m_presets[selection_.rows[0]]->type;
  return type == PresetType_KeyFrameAnimation || type == PresetType_TourAnimation;
}

bool HalvixPresetsController::validate_updateView() const {
  if (selection_.rows.size() != 1) return false;
  const Preset& preset = *m_presets[selection_.rows[0]];
  return preset.type == PresetType_View && preset.isOwn;
}

void HalvixPresetsController::validateButtons() {
  PresetButtonStates states;
  states.addPresetView = validate_addView();
  states.keyframeAnimation = validate_addKeyframeAnimation();
  states.tourAnimation = validate_addTourAnimation();
  states.generateMovie = valiate_generateMovie();
  states.moveUp = validate_movePresetUp();
  states.moveDown = validate_movePresetDown();
  states.deleteItem = validate_deletePreset();
  states.explode = validate_explode();
  states.updateView = validate_updateView();
  buttonStates = states;
}

// ---- storage ----

void HalvixPresetsController::savePresetAtIndex(long index) {
  if (!store_) return;
  if (index >= 0 && static_cast<size_t>(index) < m_presets.size()) store_->saveRecord(*m_presets[index]);
  store_->writeOrder(m_presets);
}

void HalvixPresetsController::deletePresetAtIndex(size_t index) {
  if (!store_ || index >= m_presets.size()) return;
  store_->removeRecord(*m_presets[index]);
  store_->removed(index);
  PresetList others = m_presets;
  others.erase(others.begin() + static_cast<long>(index));
  store_->writeOrder(others);
}

void HalvixPresetsController::loadPresets() {
  m_presets.clear();
  if (store_) m_presets = store_->load();
}

std::set<std::string> HalvixPresetsController::usedPresetNames() const {
  std::set<std::string> names;
  for (const auto& preset : m_presets) names.insert(Utf8Of(preset->name));
  return names;
}

void HalvixPresetsController::insertPreset(size_t index, std::shared_ptr<Preset> preset) {
  index = std::min(index, m_presets.size());
  m_presets.insert(m_presets.begin() + static_cast<long>(index), std::move(preset));
  store_->inserted(index);
  savePresetAtIndex(static_cast<long>(index));
  selectRows({index});
}

// ---- list edits ----

void HalvixPresetsController::moveItemUp() {
  if (!validate_movePresetUp() || !canEdit()) return;
  const size_t first = selection_.rows.front(), count = selection_.rows.size();
  auto above = m_presets[first - 1];
  m_presets.erase(m_presets.begin() + static_cast<long>(first - 1));
  store_->removed(first - 1);
  m_presets.insert(m_presets.begin() + static_cast<long>(first - 1 + count), above);
  store_->inserted(first - 1 + count);
  savePresetAtIndex(-1);
  std::vector<size_t> rows = selection_.rows;
  for (size_t& row : rows) --row;
  selectRows(std::move(rows));
}

void HalvixPresetsController::moveItemDown() {
  if (!validate_movePresetDown() || !canEdit()) return;
  const size_t last = selection_.rows.back(), count = selection_.rows.size();
  auto below = m_presets[last + 1];
  m_presets.erase(m_presets.begin() + static_cast<long>(last + 1));
  store_->removed(last + 1);
  m_presets.insert(m_presets.begin() + static_cast<long>(last + 1 - count), below);
  store_->inserted(last + 1 - count);
  savePresetAtIndex(-1);
  std::vector<size_t> rows = selection_.rows;
  for (size_t& row : rows) ++row;
  selectRows(std::move(rows));
}

void HalvixPresetsController::deleteItem() {
  if (!validate_deletePreset() || !canEdit()) return;
  const std::vector<size_t> rows = selection_.rows;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    deletePresetAtIndex(*row);
    m_presets.erase(m_presets.begin() + static_cast<long>(*row));
  }
  selectRows({});
}

void HalvixPresetsController::deleteBackward() {
  if (validate_deletePreset()) deleteItem();
  else if (view_) view_->beep();
}

void HalvixPresetsController::explode() {
  if (!validate_explode() || !canEdit()) return;
  const size_t index = selection_.rows.front();
  const auto path = std::dynamic_pointer_cast<CameraKeyAnimationPreset>(m_presets[index]);
  if (!path) return;
  const std::vector<ViewPreset>& views = path->views;
  // Each view becomes a preset of its own: a fresh identifier, so that it never shares a
  // stored record with the view it came from, which may still be in the list.
  PresetList copies;
  for (const ViewPreset& view : views) {
    auto copy = std::make_shared<ViewPreset>(view);
    copy->isOwn = true;
    copy->jump = false;
    copy->guid = FromUtf8(engine::GetGuidName());
    store_->saveRecord(*copy);
    copies.push_back(std::move(copy));
  }
  // New records first, then the order, then the path's record: stopped halfway, the model
  // holds an extra record at worst, never loses one.
  m_presets.erase(m_presets.begin() + static_cast<long>(index));
  store_->removed(index);
  m_presets.insert(m_presets.begin() + static_cast<long>(index), copies.begin(), copies.end());
  for (size_t k = 0; k < copies.size(); ++k) store_->inserted(index + k);
  store_->writeOrder(m_presets);
  store_->removeRecord(*path);
  std::vector<size_t> rows;
  for (size_t k = 0; k < copies.size(); ++k) rows.push_back(index + k);
  selectRows(std::move(rows));
}

void HalvixPresetsController::updateView() {
  if (!validate_updateView() || !canEdit() || !engine()) return;
  const size_t row = selection_.rows.front();
  auto& view = static_cast<ViewPreset&>(*m_presets[row]);
  const engine::Camera& queued = engine()->queuedCamera();
  view.position = Eigen::Vector3f(queued.position[0], queued.position[1], queued.position[2]);
  view.orientation = engine()->GetQueuedCameraOrientation();
  view.fov = queued.fov;
  view.noCamera = false;
  view.jump = false;
  view.extraText.clear();
  savePresetAtIndex(static_cast<long>(row));
  reloadTable();
}

void HalvixPresetsController::importScenes() {
  if (!canEdit()) return;
  const auto scenes = renderer->document().scenes();
  // Without a word the menu item would seem to do nothing.
  if (!scenes || scenes->empty()) {
    const char* message =
        scenes ? "The model has no saved views." : "The saved views could not be read from the modelling program.";
    services_.dialogs->runAlert({message, "", platform::AlertButtons::OK});
    return;
  }
  for (const HXScene& scene : *scenes) {
    std::string name = scene.name.value_or("");
    const std::set<std::string> used = usedPresetNames();
    if (used.contains(name)) name = generateNameWithPrefix(name, true, used).value_or("");
    const Eigen::Vector3f direction(scene.direction.x, scene.direction.y, scene.direction.z);
    appendPreset(std::make_shared<ViewPreset>(
        FromUtf8(name), Eigen::Vector3f(scene.eye.x, scene.eye.y, scene.eye.z), engine::CalcOrientation(direction),
        scene.fovY, 0.0f, renderer->eyeHeight.get(), scene.useTime,
        engine::ToJulianDay(scene.year, scene.month, scene.day, scene.hour, scene.min, scene.sec, scene.longitude),
        scene.latitude, scene.longitude, scene.sunAzimuth, 0));
  }
}
