// The plug-in object.
