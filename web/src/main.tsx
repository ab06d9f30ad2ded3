import { render } from "preact";
import { App } from "./App";
import { toast } from "./toasts";
import { openRequestedFolders } from "./actions/tabs";

// A fault in the page itself is shown, not swallowed: as a message once the page is up, as
// plain text if the page could not even start.
window.addEventListener("error", (e) => toast("error", "The page hit an error", String(e.error?.stack ?? e.message)));
window.addEventListener("unhandledrejection", (e) =>
  toast("error", "An operation failed unexpectedly", String(e.reason?.stack ?? e.reason)),
);

// The window says so when a later `quorvel FOLDER` handed it folders to open.
window.addEventListener("quorvel-open-folders", () => void openRequestedFolders());

const root = document.getElementById("app")!;
try {
  render(<App />, root);
} catch (error) {
  root.textContent = `Quorvel could not start its page:\n${(error as Error)?.stack ?? error}`;
  root.className = "fatal";
}
