// Names on `window` through which the page tests and a developer's console reach the page: the
// short names view the state the modules own (and write it where a test replaces it), the
// functions redraw, save and navigate. Nothing in the page itself uses them.
import { aiInfo, setAiInfo } from './ai.js';
import { go, render } from './frame.js';
import { historyEntries, loadHistory } from './home.js';
import { mediaJobs } from './media.js';
import { meetingsView, openMeeting } from './meetings.js';
import { onbModel, renderOnboarding, renderSteps, setOnbModel } from './onboarding.js';
import { hostState, save } from './shared.js';

const views = {
  S: [() => hostState],
  H: [() => historyEntries],
  A: [() => aiInfo, setAiInfo],
  J: [() => mediaJobs],
  MT: [() => meetingsView],
  openMeeting: [() => openMeeting],
  onbModel: [() => onbModel, setOnbModel],
};
for (const [name, [get, set]] of Object.entries(views)) {
  Object.defineProperty(window, name, { get, set, configurable: true });
}
Object.assign(window, { render, save, go, loadHistory, renderOnboarding, renderSteps });
