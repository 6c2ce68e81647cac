// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen_runtime/sdl2/wayland_display.hpp"
#include "screen_runtime/sdl2/video_driver.hpp"

#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <climits>
#include <string>
#include <cstring>

namespace screen_runtime::sdl2 {

namespace {

// Puts frames on a Wayland window through shared memory buffers, and answers questions about the
// display's driver and scale. After attach, each frame goes through begin, drawing and finish. A
// buffer is marked busy when finish commits it and becomes free again when dispatch runs its
// release event. Buffers, shared memory global and listeners live on a private event queue, while
// the display connection and surface are borrowed from SDL. The scale query instead opens and
// closes a connection of its own.
const wl_buffer_listener buffer_events = {
    [](void* data, wl_buffer* handle) { (void)handle; *static_cast<bool*>(data) = false; },
};

struct output_scale {
    wl_output* output = nullptr;
    int scale = 1;
};

const wl_output_listener output_events = {
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
       const char*, std::int32_t) {},
    [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
    [](void*, wl_output*) {},
    [](void* data, wl_output*, std::int32_t factor) {
        // A factor outside 1 to 16 is ignored, so the earlier value stays, 1 at first.
        if (factor >= 1 && factor <= 16)
            static_cast<output_scale*>(data)->scale = factor;
    },
    nullptr,  // version 4's name and description: not asked for
    nullptr,
};

}  // namespace

bool on_wayland() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "wayland") == 0;
}

// Tries the real path on a hidden window: creating it, then attaching to it. The inner scope makes
// the destructor detach while the probe window still exists.
std::string wayland_window_problem() {
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (!probe)
        return display_problem("create");
    std::string why;
    {
        wayland_frames frames;
        if (!frames.attach(probe))
            why = display_problem("paint");
    }
    SDL_DestroyWindow(probe);
    return why;
}

// Two round trips are needed: the first announces the globals and binds the output, the second
// brings the events that binding caused. Without a display or a usable output the result stays 1.
int wayland_output_scale() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    output_scale found;
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener registry_events = {
        [](void* data, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t version) {
            auto* found = static_cast<output_scale*>(data);
            // The scale event came with version 2.
            if (std::strcmp(interface, wl_output_interface.name) == 0 && !found->output && version >= 2) {
                found->output = static_cast<wl_output*>(wl_registry_bind(r, name, &wl_output_interface, 2));
                wl_output_add_listener(found->output, &output_events, found);
            }
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry_add_listener(registry, &registry_events, &found);
    wl_display_roundtrip(display);  // the globals
    if (found.output)
        wl_display_roundtrip(display);  // the output's own events
    if (found.output)
        wl_output_destroy(found.output);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return found.scale;
}

// Binds the first wl_shm announced. The new proxy inherits the registry's queue, and so do the
// pools and buffers later made from it.
void wayland_frames::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                            std::uint32_t) {
    auto* self = static_cast<wayland_frames*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && !self->shm_)
        self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

bool wayland_frames::attach(SDL_Window* window) {
    detach();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND)
        return false;
    // Our objects on a queue of their own: SDL dispatches its queue, we ours,
    // and neither runs the other's handlers.
    queue_ = wl_display_create_queue(info.info.wl.display);
    // The wrapper lets the registry be created already on our queue, without moving SDL's display
    // proxy off its own. It is needed only for that one request.
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(info.info.wl.display));
    if (!queue_ || !wrapped) {
        if (wrapped)
            wl_proxy_wrapper_destroy(wrapped);
        SDL_SetError("no event queue for the window's buffers");
        detach();
        return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
    wl_registry* registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    static const wl_registry_listener registry_events = {global, global_gone};
    wl_registry_add_listener(registry, &registry_events, this);
    // Runs the global handler before returning, so a shm_ still null afterwards means that none
    // was bound.
    wl_display_roundtrip_queue(info.info.wl.display, queue_);
    wl_registry_destroy(registry);
    if (!shm_) {
        SDL_SetError("the Wayland display offers no shared memory buffers (wl_shm)");
        detach();
        return false;
    }
    display_ = info.info.wl.display;
    surface_ = info.info.wl.surface;
    window_ = window;
    return true;
}

// Frees the SDL surface before the mapping it draws into; SDL does not free pixels it was handed.
// Resetting the struct also zeroes the size, so begin makes the buffer anew.
void wayland_frames::drop(buffer& b) {
    if (b.surface)
        SDL_FreeSurface(b.surface);
    if (b.handle)
        wl_buffer_destroy(b.handle);
    if (b.pixels)
        munmap(b.pixels, b.bytes);
    b = buffer{};
}

// Works on a half-finished or empty attachment, since each pointer is tested. The queue goes after
// the buffers and wl_shm assigned to it. Display and surface belong to SDL and are only forgotten.
void wayland_frames::detach() {
    for (buffer& b : buffers_)
        drop(b);
    if (shm_)
        wl_shm_destroy(shm_);
    shm_ = nullptr;
    if (queue_)
        wl_event_queue_destroy(queue_);
    queue_ = nullptr;
    surface_ = nullptr;
    display_ = nullptr;
    window_ = nullptr;
    drawing_ = nullptr;
    starved_ = false;
}

int wayland_frames::fd() const { return display_ ? wl_display_get_fd(display_) : -1; }

void wayland_frames::dispatch() {
    // Handles only events already read into the queue; it neither reads the socket nor blocks.
    if (queue_)
        wl_display_dispatch_queue_pending(display_, queue_);
}

bool wayland_frames::make(buffer& b, int width, int height) {
    drop(b);
    // Four bytes a pixel: 640x400 gives a stride of 2560 and 1,024,000 bytes.
    const int stride = width * 4;
    const std::size_t bytes = static_cast<std::size_t>(stride) * height;
    const int fd = memfd_create("quarnelo-frame", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    void* pixels = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(bytes));
    // The mapping and the pool request keep the memory alive without this descriptor. Likewise,
    // the buffer outlives the pool destroyed below.
    close(fd);
    // XRGB8888 is the format every compositor takes: 0x00RRGGBB words, SDL's RGB888.
    b.handle = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    b.pixels = pixels, b.bytes = bytes, b.width = width, b.height = height, b.stride = stride;
    b.surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, stride, SDL_PIXELFORMAT_RGB888);
    if (!b.handle || !b.surface) {
        drop(b);
        return false;
    }
    // The listener keeps the address of busy, so the buffer must stay in place; buffers_ is a
    // fixed array in a class that cannot be copied.
    wl_buffer_add_listener(b.handle, &buffer_events, &b.busy);
    return true;
}

// Collects releases first, so a buffer just given back can be used at once. A failed make returns
// null with starved_ false, which tells it apart from waiting for the compositor.
SDL_Surface* wayland_frames::begin() {
    if (!surface_)
        return nullptr;
    dispatch();
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    if (width <= 0 || height <= 0)
        return nullptr;
    buffer* free = nullptr;
    for (buffer& b : buffers_)
        if (!b.busy && (!free || (b.width == width && b.height == height)))
            free = &b;
    starved_ = free == nullptr;
    if (!free)
        return nullptr;
    if ((free->width != width || free->height != height) && !make(*free, width, height))
        return nullptr;
    drawing_ = free;
    return free->surface;
}

void wayland_frames::finish() {
    if (!drawing_)
        return;
    // From here the compositor may read the pixels, so begin passes over this buffer until its
    // release arrives.
    drawing_->busy = true;
    wl_surface_attach(surface_, drawing_->handle, 0, 0);
    // Damages the whole surface, whatever its size.
    wl_surface_damage(surface_, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(surface_);
    wl_display_flush(display_);
    // A second finish without a new begin then does nothing.
    drawing_ = nullptr;
}

}  // namespace screen_runtime::sdl2
