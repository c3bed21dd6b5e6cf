// The weather and the moment: time, place, precipitation, cloud layers and wind.
#pragma once

#include <memory>
#include <vector>

#include "skykit/CloudLayer.h"
#include "skykit/LocalTime.h"
#include "skykit/Location.h"

namespace SilverLining {

struct Precipitation {
  int type = 0;  // 0 none
  double rate = 0.0;
  double nearClip = -1.0;
  double farClip = -1.0;
  bool userDefinedClip = false;
};

struct WindVolume {
  double minAltitude = 0.0;
  double maxAltitude = 0.0;
  double speed = 0.0;      // metres per second
  double direction = 0.0;  // degrees from north, where the wind blows to
};

class AtmosphericConditions {
 public:
  AtmosphericConditions();
  ~AtmosphericConditions();
  AtmosphericConditions(const AtmosphericConditions&) = delete;
  AtmosphericConditions& operator=(const AtmosphericConditions&) = delete;

  void SetTime(const LocalTime& time) { time_ = time; }
  const LocalTime& GetTime() const { return time_; }
  void SetLocation(const Location& location) { location_ = location; }
  const Location& GetLocation() const { return location_; }

  void SetPrecipitation(int type, double rate, double nearClip, double farClip, bool userDefinedClip);
  const Precipitation& GetPrecipitation() const { return precipitation_; }

  // The conditions take ownership of the layer; a null layer is ignored.
  void AddCloudLayer(CloudLayer* layer);
  void RemoveAllCloudLayers();
  const std::vector<std::unique_ptr<CloudLayer>>& GetCloudLayers() const { return cloudLayers_; }

  void SetWind(const WindVolume& volume) { windVolumes_.push_back(volume); }
  void ClearWindVolumes() { windVolumes_.clear(); }
  const std::vector<WindVolume>& GetWindVolumes() const { return windVolumes_; }

 private:
  LocalTime time_;
  Location location_;
  Precipitation precipitation_;
  std::vector<std::unique_ptr<CloudLayer>> cloudLayers_;
  std::vector<WindVolume> windVolumes_;
};

}  // namespace SilverLining
