// The Flash component's objects as the component's own code creates and recognises them.
#pragma once

#include <flash/IFlash.h>
#include <widget/IWidget.h>

namespace moss {
class Platform;
class Module;
} // namespace moss

namespace moss::flash {

// Frame-model listener event: a new frame is in the frame buffer.
constexpr uint32_t kEventFrameChanged = 4610;

IFlashPlayer *createPlayer(Platform &platform, Module *owner);
IFlashFrameModel *createFrameModel();
IWidget *createFlashWidget();

// The frame model lets go of a player of this component without calling into it (a player holds
// its frame buffer without a reference, so that model and player do not keep each other alive).
bool isOwnPlayer(IFlashPlayer *player);
void forgetFrameBuffer(IFlashPlayer *player, IFlashFrameBuffer *frameBuffer);

} // namespace moss::flash
