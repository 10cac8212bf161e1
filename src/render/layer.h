// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_RENDER_LAYER_H
#define VANDRI_RENDER_LAYER_H

struct Frame;

/// One layer of a frame: the renderer draws its layers in order, each over
/// the ones before it, through the frame's projection.
class Layer
{
public:
    virtual ~Layer() = default;
    /// Draws this layer into `frame`, as its options say.
    virtual void draw(Frame& frame) = 0;
};

#endif
