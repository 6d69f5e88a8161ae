// The second image of an 8K receiver of model 2, on the worker once the receiver has
// answered the main image's reset: image 277 over output report 8 to the receiver's
// output interface. A slow device may take long to accept each report: the window only
// hears of the result.
#pragma once

// Posts the worker's final message: success, or the failure kResultOutputReportStage.
// Its handles stay open for the window, which closes them on a failure.
void RunOutputReportStage();
