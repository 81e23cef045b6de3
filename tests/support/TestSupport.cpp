// Test support library; its pieces live in the other files of this folder.
