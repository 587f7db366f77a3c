// Core layer: program state, files, data module, protection and services.
namespace wlq { int coreLayerAnchor = 0; }
