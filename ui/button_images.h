// The window's image list, drawn at start-up instead of shipped as files.
#pragma once

#include <QPixmap>

namespace lorvane {

// Indices of the search window's image list.
enum ButtonImage {
  kImageOpenFolder = 0,  // 48 x 48, the folder button
  kImagePlay = 1,        // 48 x 48, the run button while idle
  kImageStop = 2,        // 48 x 48, the run button while a run is going
  kImageOpenList = 3,    // 96 x 96, the load button
  kImageSaveList = 4,    // 80 x 80, the save button
  kImageError = 5,       // 32 x 32, the failure button
};

QPixmap buttonImage(ButtonImage index);

}  // namespace lorvane
