program Bare;

begin
end.
