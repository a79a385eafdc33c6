#pragma once
// The timing reports written at the end of finalize.
void tavro_create_sta_reports();
