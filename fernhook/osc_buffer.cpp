// The oscilloscope ring shared between the render and the editor.
